#include "batch.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common.h"

namespace zorvtool {
namespace {

class Progress {
  public:
    Progress(bool on, size_t total) : on_(on), total_(total) {}
    void Clear() {
        if (on_ && shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }
    void Show(size_t done) {
        if (!on_) return;
        constexpr int kWidth = 40;
        const int filled = int(total_ ? done * kWidth / total_ : kWidth);
        std::fprintf(stderr, "\r[%.*s%.*s] %zu/%zu", filled, "########################################",
                     kWidth - filled, "........................................", done, total_);
        std::fflush(stderr);
        shown_ = true;
    }

  private:
    bool on_;
    size_t total_;
    bool shown_ = false;
};

// Prints the reports that are ready, in input order.
struct OrderedPrinter {
    std::vector<std::optional<FileReport>> reports;
    size_t next = 0, done = 0;
    int worst = kExitFound;
    Progress progress;

    OrderedPrinter(size_t count, bool showProgress) : reports(count), progress(showProgress, count) {}

    void Add(size_t index, FileReport report) {
        worst = std::max(worst, report.status);
        reports[index] = std::move(report);
        ++done;
        progress.Clear();
        for (; next < reports.size() && reports[next]; ++next) {
            const FileReport& r = *reports[next];
            std::fwrite(r.out.data(), 1, r.out.size(), stdout);
            std::fflush(stdout);
            std::fwrite(r.err.data(), 1, r.err.size(), stderr);
            reports[next]->out.clear();
            reports[next]->err.clear();
        }
        if (done < reports.size()) progress.Show(done);
    }
};

bool ReadAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

struct Worker {
    pid_t pid = -1;
    int task = -1;     // parent writes file indices here
    int result = -1;   // and reads reports from here
    int64_t busyWith = -1;
};

// The worker's loop: a file index in, its report out, until the task pipe closes.
[[noreturn]] void WorkerMain(int task, int result, const std::function<FileReport(size_t)>& job) {
    uint32_t index = 0;
    while (ReadAll(task, &index, sizeof index)) {
        const FileReport r = job(index);
        const uint32_t head[4] = {index, uint32_t(r.status), uint32_t(r.out.size()), uint32_t(r.err.size())};
        if (!WriteAll(result, head, sizeof head) || !WriteAll(result, r.out.data(), r.out.size()) ||
            !WriteAll(result, r.err.data(), r.err.size()))
            _exit(1);
    }
    _exit(0);
}

bool Spawn(Worker& w, std::vector<Worker>& all, const std::function<FileReport(size_t)>& job) {
    int task[2], result[2];
    if (pipe(task) != 0) return false;
    if (pipe(result) != 0) {
        close(task[0]);
        close(task[1]);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(task[0]); close(task[1]); close(result[0]); close(result[1]);
        return false;
    }
    if (pid == 0) {
        // Only this worker's own ends stay open, so that the parent sees
        // end-of-file from every worker that ends.
        for (const Worker& o : all) {
            if (o.task >= 0) close(o.task);
            if (o.result >= 0) close(o.result);
        }
        close(task[1]);
        close(result[0]);
        WorkerMain(task[0], result[1], job);
    }
    close(task[0]);
    close(result[1]);
    w.pid = pid;
    w.task = task[1];
    w.result = result[0];
    w.busyWith = -1;
    return true;
}

void Retire(Worker& w) {
    if (w.task >= 0) close(w.task);
    if (w.result >= 0) close(w.result);
    w.task = w.result = -1;
}

// Why a worker ended, for the report of the file it was working on.
std::string EndReason(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return "the worker process was lost";
    if (WIFSIGNALED(status)) return std::string("the reader crashed (") + strsignal(WTERMSIG(status)) + ")";
    return "the worker process ended (status " + std::to_string(WEXITSTATUS(status)) + ")";
}

}  // namespace

int RunBatch(const std::vector<std::string>& files, unsigned jobs, bool progress,
             const std::function<FileReport(size_t)>& job) {
    const size_t count = files.size();
    OrderedPrinter printer(count, progress);
    if (jobs <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i) printer.Add(i, job(i));
        return printer.worst;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<Worker> workers(std::min<size_t>(jobs, count));
    size_t nextFile = 0;
    for (Worker& w : workers)
        if (!Spawn(w, workers, job)) break;

    auto dispatch = [&](Worker& w) {
        if (w.task < 0) return;
        if (nextFile >= count) {
            close(w.task);  // no more work: the worker ends
            w.task = -1;
            return;
        }
        const uint32_t index = uint32_t(nextFile);
        if (WriteAll(w.task, &index, sizeof index)) {
            w.busyWith = int64_t(nextFile++);
        }
    };
    for (Worker& w : workers) dispatch(w);

    for (;;) {
        std::vector<pollfd> fds;
        std::vector<size_t> owners;
        for (size_t k = 0; k < workers.size(); ++k)
            if (workers[k].result >= 0) {
                fds.push_back({workers[k].result, POLLIN, 0});
                owners.push_back(k);
            }
        if (fds.empty()) break;
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t f = 0; f < fds.size(); ++f) {
            if (!(fds[f].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = workers[owners[f]];
            uint32_t head[4];
            FileReport r;
            bool ok = ReadAll(w.result, head, sizeof head) && head[0] < count;
            if (ok) {
                r.status = int(head[1]);
                r.out.resize(head[2]);
                r.err.resize(head[3]);
                ok = ReadAll(w.result, r.out.data(), r.out.size()) && ReadAll(w.result, r.err.data(), r.err.size());
            }
            if (ok) {
                w.busyWith = -1;
                printer.Add(head[0], std::move(r));
                dispatch(w);
                continue;
            }
            // End of the worker: normal when it had nothing to do, else the
            // file it held is reported as failed and a new worker goes on.
            const int64_t lost = w.busyWith;
            Retire(w);
            const std::string why = EndReason(w.pid);
            w.pid = -1;
            if (lost >= 0) {
                FileReport failed;
                failed.status = kExitError;
                failed.err = "zorv: " + files[size_t(lost)] + ": " + why + "\n";
                printer.Add(size_t(lost), std::move(failed));
                if (nextFile < count && Spawn(w, workers, job)) dispatch(w);
            }
        }
    }
    // Files never handed out (no worker could be started) are read here.
    for (; nextFile < count; ++nextFile) printer.Add(nextFile, job(nextFile));
    for (Worker& w : workers)
        if (w.pid > 0) waitpid(w.pid, nullptr, 0);
    printer.progress.Clear();
    return printer.worst;
}

}  // namespace zorvtool
