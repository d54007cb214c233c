// The peers the page cases are timed against: ZXing-C++ through its Python
// binding in a worker process (the call alone, timed by the worker), and
// the zbarimg program (the whole process, timed here).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace bench {

class ZxingWorker {
public:
    ZxingWorker() = default;
    ZxingWorker(const ZxingWorker&) = delete;
    ZxingWorker& operator=(const ZxingWorker&) = delete;
    ~ZxingWorker();

    bool Start(std::string& why);                  // runs bench/zxing_worker.py
    bool Restart(std::string& why);                // a new worker after one that ended
    bool Load(const std::string& path, std::string& why);
    bool Read(double& ms, uint32_t& found);        // one timed call on the loaded page

private:
    void Stop();
    bool Ask(const std::string& command, std::string& answer);
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

// Runs `zbarimg -q path` once: its wall time and the symbols it printed.
// False when it could not be run.
bool RunZbarimg(const std::string& path, double& ms, uint32_t& found);

}  // namespace bench
