// Running the per-file work of `zorv read`, in this process or in worker
// processes (the library keeps one working state per process, so parallel
// reads need processes), with the results printed in input order.
#ifndef ZORV_TOOL_BATCH_H
#define ZORV_TOOL_BATCH_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zorvtool {

// What one input file produced: its exit class (0 found, 1 none, 2 failure)
// and the text for standard output and standard error.
struct FileReport {
    int status = 0;
    std::string out, err;
};

// Runs job(0) ... job(files.size() - 1) with up to `jobs` worker processes, writes
// each report's text in input order, shows a progress bar on standard error
// when `progress` is set, and returns the worst exit class. A worker that
// dies on a file reports that file as failed and is replaced.
int RunBatch(const std::vector<std::string>& files, unsigned jobs, bool progress,
             const std::function<FileReport(size_t)>& job);

}  // namespace zorvtool

#endif
