// Running the per-file work of `zorv read`, in this process or in worker
// processes (the library keeps one working state per process, so parallel
// reads need processes), with the results printed in input order as soon as
// they are known.
#ifndef ZORV_TOOL_BATCH_H
#define ZORV_TOOL_BATCH_H

#include <cstddef>
#include <functional>
#include <string>

#include "file_list.h"

namespace zorvtool {

// What one input file produced: its exit class (0 found, 1 none, 2 failure)
// and the text for standard output and standard error. `skipped`: no
// picture was read (a note about a file that is none).
struct FileReport {
    int status = 0;
    std::string out, err;
    bool skipped = false;
};

// Runs the job on every entry of the list with up to `jobs` worker
// processes, taking entries from the list as workers come free, writes each
// report's text in input order, shows progress on standard error when
// `progress` is set, and returns the worst exit class (1 when no picture at
// all was read). A worker that dies on a file reports that file as failed and
// is replaced.
int RunBatch(FileList& list, unsigned jobs, bool progress, const std::function<FileReport(const FileEntry&)>& job);

}  // namespace zorvtool

#endif
