// zorv: read and write linear barcodes in image files with the Zorv32
// library. A host program: it uses only the library's exported C interface.
#include <cstdio>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "commands.h"
#include "common.h"
#include "zorv32.h"

namespace {

const char kUsage[] =
    "usage: zorv read  [options] FILE|FOLDER|-...           every barcode in each image or PDF\n"
    "       zorv read  [options] --files-from LIST|-        the same for the files a list names\n"
    "       zorv write [options] SYMBOLOGY TEXT -o OUTPUT   draw a barcode\n"
    "       zorv write [options] --batch LINES|-            one barcode for each line\n"
    "       zorv size  [options] SYMBOLOGY TEXT             the rectangle a write covers\n"
    "       zorv --version\n"
    "\n"
    "zorv COMMAND --help describes the options of each command.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace zorvtool;
#if defined(__GLIBC__)
    // The read cascade makes and drops pictures of a megabyte and more, one
    // after another: kept in the heap and reused, they cost no fresh pages
    // from the system each time (on 32 bits every block over 512 KiB would
    // be mapped and unmapped anew).
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitError;
    }
    const char* command = argv[1];
    if (!std::strcmp(command, "--version") || !std::strcmp(command, "version")) {
        const uint32_t v = ZorvGetVersion32();
        std::printf("zorv %u.0.0.%u\n", v >> 16, v & 0xFFFF);
        return kExitFound;
    }
    if (!std::strcmp(command, "--help") || !std::strcmp(command, "-h") || !std::strcmp(command, "help")) {
        std::fputs(kUsage, stdout);
        return kExitFound;
    }
    if (!std::strcmp(command, "read")) return RunRead(argc, argv);
    if (!std::strcmp(command, "write")) return RunWrite(argc, argv);
    if (!std::strcmp(command, "size")) return RunSize(argc, argv);
    std::fprintf(stderr, "zorv: unknown command %s\n\n%s", command, kUsage);
    return kExitError;
}
