// Annotated copies of read images: every barcode found outlined in colour
// and labelled with its symbology and text, drawn by the tool itself.
#ifndef ZORV_TOOL_ANNOTATE_H
#define ZORV_TOOL_ANNOTATE_H

#include <string>
#include <vector>

#include "image.h"

namespace zorvtool {

struct Box {
    uint32_t left = 0, top = 0, width = 0, height = 0;  // pixels
    std::string label;                                  // printable ASCII
};

// The picture as 24 bits with the boxes drawn on it.
Image Annotate(const Image& picture, const std::vector<Box>& boxes);

// The file name of the annotated copy of one page: the name given when it is
// the only picture of the run, else that name with the input's name (and the
// page number) put in front of the extension; a name ending in '/' is a
// folder that takes one file per picture.
std::string AnnotationPath(const std::string& given, const std::string& input, size_t page, size_t pages,
                           bool onlyPicture);

}  // namespace zorvtool

#endif
