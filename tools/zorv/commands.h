// The commands of the zorv tool; each takes the whole command line (argv[1]
// is the command's name) and returns the exit status.
#ifndef ZORV_TOOL_COMMANDS_H
#define ZORV_TOOL_COMMANDS_H

#include <cstdint>

#include "image.h"

namespace zorvtool {

int RunRead(int argc, char** argv);
int RunWrite(int argc, char** argv);
int RunSize(int argc, char** argv);

// Bar and space colours (0x00RRGGBB) estimated from a picture's luminance
// histogram; true when they are worth a second read, i.e. when the rule
// "nearer to black or to white" would misjudge one of them.
bool EstimateColours(const Image& picture, uint32_t& bar, uint32_t& space);

}  // namespace zorvtool

#endif
