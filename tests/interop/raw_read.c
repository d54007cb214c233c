/* Reads raw images through Zorv32 as a host program hands over its own
 * pixels: rows top-down at the caller's stride, described by an ImageInfo of
 * the caller's. Each file is the line "ZRAW width height bpp stride
 * zeroIsBar lsbFirst" followed by height rows of stride bytes.
 *   raw_read [--check] FILE...
 * prints, for every barcode found, the file, the symbology id and the text
 * as hexadecimal bytes, tab-separated. Exits with 2 when a file cannot be
 * read, else 0. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zorv32.h"

enum { kMaxResults = 8 };

static int ReadOne(const char* path, int check) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return 0;
    unsigned width, height, bpp, stride, zeroIsBar, lsbFirst;
    if (fscanf(f, "ZRAW %u %u %u %u %u %u", &width, &height, &bpp, &stride, &zeroIsBar, &lsbFirst) != 6 ||
        fgetc(f) != '\n' || height == 0 || stride == 0 || height > 100000 || stride > 1000000) {
        fclose(f);
        return 0;
    }
    const size_t size = (size_t)height * stride;
    unsigned char* pixels = malloc(size);
    const int complete = pixels != NULL && fread(pixels, 1, size, f) == size;
    fclose(f);
    if (!complete) {
        free(pixels);
        return 0;
    }

    ImageInfo image;
    memset(&image, 0, sizeof image);
    image.bmWidth = width;
    image.bmHeight = height;
    image.bmWidthBytes = stride;
    image.bmPlanes = 1;
    image.bmBitsPixel = (uint16_t)bpp;
    image.bmBits = pixels;
    image.XDpi = image.YDpi = 300;
    image.InfoSize = sizeof image;
    image.ZeroIsBar = (uint8_t)zeroIsBar;
    image.LsbFirst = (uint8_t)lsbFirst;

    ZorvResultEntry found[kMaxResults];
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Units = ZORV_UNITS_PIXELS;
    info.Operation = ZORV_OP_READ_MANY;
    info.ResultArray = found;
    info.MaxCount = kMaxResults;
    info.CheckDigit = (uint8_t)check;
    if (Zorv32(&image, &info) == ZORV_OK) {
        for (uint32_t i = 0; i < info.ResultCount; ++i) {
            printf("%s\t%u\t", path, (unsigned)found[i].Symbology);
            for (size_t k = 0; k < sizeof found[i].Text && found[i].Text[k] != 0; ++k)
                printf("%02x", (unsigned char)found[i].Text[k]);
            printf("\n");
        }
    }
    free(pixels);
    return 1;
}

int main(int argc, char** argv) {
    int check = 0, status = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--check") == 0) {
            check = 1;
        } else if (!ReadOne(argv[i], check)) {
            fprintf(stderr, "raw_read: cannot read %s\n", argv[i]);
            status = 2;
        }
    }
    return status;
}
