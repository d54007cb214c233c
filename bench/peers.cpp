/*
 * Runs the two other barcode readers as child processes and talks to them through pipes. The
 * ZXing-C++ worker stays alive between calls: Start launches it, then Load and Read each send one
 * line through Ask and wait for one line back, Load before Read. RunZbarimg starts a new process
 * for each call and counts the lines it prints.
 */
#include "peers.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench.h"

#ifndef ZORV_BENCH_SOURCE_DIR
#define ZORV_BENCH_SOURCE_DIR "bench"
#endif

namespace bench {
namespace {

// execv does not search PATH, so the program needs its full path.
constexpr const char* kPython = "/usr/bin/python3";

// Starts argv[0] with its stdin from toChild (when >= 0) and its stdout into
// fromChild; stderr goes to /dev/null when quiet. The child's pid, or -1.
pid_t Spawn(const char* const* argv, int toChild, int fromChild, bool quiet, int closeInChild) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (toChild >= 0) dup2(toChild, 0);
    dup2(fromChild, 1);
    if (quiet) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
    }
    if (closeInChild >= 0) close(closeInChild);
    execv(argv[0], const_cast<char* const*>(argv));
    // Reached only when execv fails. _exit skips the exit handlers and does not flush the stdio
    // buffers copied from the parent, which would print their contents twice.
    _exit(127);
}

}  // namespace

ZxingWorker::~ZxingWorker() { Stop(); }

void ZxingWorker::Stop() {
    // Must come before waitpid: a worker still waiting for input would not end, and the wait would
    // block.
    if (to_) std::fclose(to_);   // end of input: the worker ends
    if (from_) std::fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    to_ = from_ = nullptr;
    pid_ = -1;
}

bool ZxingWorker::Restart(std::string& why) {
    Stop();
    return Start(why);
}

bool ZxingWorker::Start(std::string& why) {
    int in[2], out[2];   // in: to the worker, out: from it
    if (pipe(in) != 0 || pipe(out) != 0) {
        why = "pipe failed";
        return false;
    }
    std::signal(SIGPIPE, SIG_IGN);   // a worker that ended fails the write, not the benchmark
    const std::string script = std::string(ZORV_BENCH_SOURCE_DIR) + "/zxing_worker.py";
    const char* argv[] = {kPython, script.c_str(), nullptr};
    // Keeps our ends out of this and later children. A child holding a copy of the write end would
    // keep the worker from seeing the end of its input.
    fcntl(in[1], F_SETFD, FD_CLOEXEC);
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    pid_ = Spawn(argv, in[0], out[1], false, -1);
    // With our copies of the child's ends closed, a worker that dies gives end of file in Ask
    // instead of a read that hangs.
    close(in[0]);
    close(out[1]);
    if (pid_ < 0) {
        why = "fork failed";
        return false;
    }
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
    return to_ && from_;
}

bool ZxingWorker::Ask(const std::string& command, std::string& answer) {
    if (!to_ || std::fprintf(to_, "%s\n", command.c_str()) < 0 || std::fflush(to_) != 0) return false;
    char line[4096];
    if (!std::fgets(line, sizeof line, from_)) return false;
    answer = line;
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    return true;
}

bool ZxingWorker::Load(const std::string& path, std::string& why) {
    std::string answer;
    if (!Ask("load " + path, answer)) {
        why = "the ZXing-C++ worker does not answer (is python3-zxing-cpp installed?)";
        return false;
    }
    if (answer != "ok") why = answer;
    return answer == "ok";
}

bool ZxingWorker::Read(double& ms, uint32_t& found) {
    std::string answer;
    // Both numbers must parse: "12.5 3" gives 12.5 ms and 3 found.
    return Ask("read", answer) && std::sscanf(answer.c_str(), "%lf %u", &ms, &found) == 2;
}

bool RunZbarimg(const std::string& path, double& ms, uint32_t& found) {
    int out[2];
    if (pipe(out) != 0) return false;
    const char* argv[] = {"/usr/bin/zbarimg", "-q", path.c_str(), nullptr};
    const auto start = Clock::now();
    const pid_t pid = Spawn(argv, -1, out[1], true, out[0]);
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return false;
    }
    // One symbol a line.
    found = 0;
    char buffer[4096];
    ssize_t n;
    // Read to the end before waiting: a child blocked on a full pipe would never exit.
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < n; ++i) found += buffer[i] == '\n';
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ms = Milliseconds(start, Clock::now());
    // zbarimg ends with 4 when it found nothing.
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 4);
}

}  // namespace bench
