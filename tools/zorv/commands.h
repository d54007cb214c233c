// The commands of the zorv tool; each takes the whole command line (argv[1]
// is the command's name) and returns the exit status.
#ifndef ZORV_TOOL_COMMANDS_H
#define ZORV_TOOL_COMMANDS_H

namespace zorvtool {

int RunRead(int argc, char** argv);
int RunWrite(int argc, char** argv);
int RunSize(int argc, char** argv);

}  // namespace zorvtool

#endif
