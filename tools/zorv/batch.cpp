/*
 * Runs a job over a list of files, either in this process or in forked workers, and prints the
 * reports in list order. Each worker has two pipes, one bringing it entries and one taking its
 * reports back, and holds at most one entry at a time. RunBatch numbers the entries, feeds idle
 * workers, polls their result pipes and passes each report to OrderedPrinter, which holds it until
 * all earlier numbers are printed. Closing a worker's task pipe tells it to end; end-of-file on
 * its result pipe tells the parent that it has.
 */
#include "batch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common.h"

namespace zorvtool {
namespace {

// One status line on standard error, redrawn in place. Clear has to run before other text is
// printed, or that text would land on the same terminal line.
class Progress {
  public:
    Progress(bool on, size_t total) : on_(on), total_(total) {}
    void Clear() {
        if (on_ && shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }
    // A bar when the number of files is known, else a count.
    void Show(size_t done) {
        if (!on_) return;
        constexpr int kWidth = 40;
        if (total_ == 0) {
            std::fprintf(stderr, "\r%zu files", done);
        } else {
            // With 3 of 8 files done, 3 * 40 / 8 = 15 cells are filled and 25 stay dots.
            const int filled = int(done * kWidth / total_);
            std::fprintf(stderr, "\r[%.*s%.*s] %zu/%zu", filled, "########################################",
                         kWidth - filled, "........................................", done, total_);
        }
        std::fflush(stderr);
        shown_ = true;
    }

  private:
    bool on_;
    size_t total_;
    bool shown_ = false;
};

// Prints the reports that are ready, in input order, keeping only those that
// wait for an earlier one.
struct OrderedPrinter {
    std::deque<std::optional<FileReport>> waiting;  // from index `first` on
    uint64_t first = 0;
    size_t done = 0;
    int worst = kExitFound;
    bool anyPicture = false;
    Progress progress;

    OrderedPrinter(size_t total, bool showProgress) : progress(showProgress, total) {}

    // Needs each index exactly once and none below `first`. If report 2 comes first, the queue
    // grows to three slots and nothing is printed; once 0 and 1 have arrived, all three are out
    // and `first` is 3.
    void Add(uint64_t index, FileReport report) {
        worst = std::max(worst, report.status);
        anyPicture = anyPicture || !report.skipped;
        while (waiting.size() <= index - first) waiting.emplace_back();
        waiting[size_t(index - first)] = std::move(report);
        ++done;
        progress.Clear();
        for (; !waiting.empty() && waiting.front(); waiting.pop_front(), ++first) {
            const FileReport& r = *waiting.front();
            std::fwrite(r.out.data(), 1, r.out.size(), stdout);
            // Flushed before the error text is written, so that the two streams keep their order
            // when they share a terminal.
            std::fflush(stdout);
            std::fwrite(r.err.data(), 1, r.err.size(), stderr);
        }
        progress.Show(done);
    }
    int Status() const { return anyPicture ? worst : std::max(worst, kExitNotFound); }
};

// The report of an entry that carries a message instead of a file. Only a message with the status
// kExitFound counts as skipped; one with a failure status still raises the exit class.
FileReport Ready(const FileEntry& e) {
    FileReport r;
    r.status = e.status;
    r.err = e.message;
    r.skipped = e.status == kExitFound;
    return r;
}

// A pipe may deliver a block in pieces, so this loops until all of it is there. End-of-file before
// that is a failure; a size of 0 succeeds without reading, which empty report texts rely on.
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

// busyWith is the index of the entry in hand, or -1 when idle. A worker with task at -1 but result
// still open has been told to end and is yet to be collected; with both at -1 the slot is unused.
struct Worker {
    pid_t pid = -1;
    int task = -1;     // parent writes entries here
    int result = -1;   // and reads reports from here
    int64_t busyWith = -1;
    std::string path;  // of the entry it works on
};

// Sent as raw bytes, which works because both ends are the same program after a fork. `length`
// bytes of path follow this head; after a ResultHead come `out` and then `err` bytes of text.
struct TaskHead {
    uint64_t index;
    uint32_t kind, length;
};
struct ResultHead {
    uint64_t index;
    uint32_t status, skipped, out, err;
};

// Marks the worker busy only once everything is written, so after a failure the caller still owns
// the entry and its index.
bool SendTask(Worker& w, uint64_t index, const FileEntry& e) {
    const TaskHead head{index, e.kind, uint32_t(e.path.size())};
    if (!WriteAll(w.task, &head, sizeof head) || !WriteAll(w.task, e.path.data(), e.path.size())) return false;
    w.busyWith = int64_t(index);
    w.path = e.path;
    return true;
}

// The worker's loop: an entry in, its report out, until the task pipe closes.
[[noreturn]] void WorkerMain(int task, int result, const std::function<FileReport(const FileEntry&)>& job) {
    TaskHead head{};
    while (ReadAll(task, &head, sizeof head)) {
        FileEntry e;
        e.kind = FileEntry::Kind(head.kind);
        e.path.resize(head.length);
        if (!ReadAll(task, e.path.data(), e.path.size())) break;
        const FileReport r = job(e);
        const ResultHead out{head.index, uint32_t(r.status), r.skipped, uint32_t(r.out.size()), uint32_t(r.err.size())};
        if (!WriteAll(result, &out, sizeof out) || !WriteAll(result, r.out.data(), r.out.size()) ||
            !WriteAll(result, r.err.data(), r.err.size()))
            _exit(1);
    }
    _exit(0);
}

bool Spawn(Worker& w, std::vector<Worker>& all, const std::function<FileReport(const FileEntry&)>& job) {
    int task[2], result[2];
    if (pipe(task) != 0) return false;
    if (pipe(result) != 0) {
        close(task[0]);
        close(task[1]);
        return false;
    }
    // Text still buffered at the fork would be copied into the child and could come out twice.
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
            // A copy of another worker's task end kept here would stop that worker from seeing
            // end-of-file when the parent closes its own. The slot being filled is in `all` too,
            // but its descriptors are -1 at this point.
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

int RunBatch(FileList& list, unsigned jobs, bool progress, const std::function<FileReport(const FileEntry&)>& job) {
    OrderedPrinter printer(list.KnownTotal(), progress);
    uint64_t nextIndex = 0;
    FileEntry e;
    auto runHere = [&]() {
        // Every entry uses up one index, messages included; a gap would hold back all later
        // reports in the printer.
        const uint64_t index = nextIndex++;
        printer.Add(index, e.message.empty() ? job(e) : Ready(e));
    };
    if (jobs <= 1 || list.Single()) {
        while (list.Next(e) == FileList::Got::kEntry) runHere();
        return printer.Status();
    }
    // Writing to a worker that has died must fail with an error, which SendTask reports, and not
    // kill this process.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<Worker> workers(jobs);
    for (Worker& w : workers)
        if (!Spawn(w, workers, job)) break;

    bool listDone = false, listWaiting = false;
    // Hands the list's entries to the idle workers; messages in place of a
    // file go straight to the printer. Idle workers end once the list has.
    auto feed = [&]() {
        listWaiting = false;
        for (Worker& w : workers) {
            if (w.task < 0 || w.busyWith >= 0) continue;
            while (!listDone && !listWaiting) {
                const FileList::Got got = list.TryNext(e);
                if (got == FileList::Got::kWait) listWaiting = true;
                else if (got == FileList::Got::kEnd) listDone = true;
                else if (!e.message.empty()) runHere();
                else {
                    // On failure the entry is read in this process under the same index; the dead
                    // worker is collected later through its result pipe.
                    if (!SendTask(w, nextIndex, e)) runHere();
                    else ++nextIndex;
                    break;
                }
            }
            if (listDone && w.busyWith < 0) {
                close(w.task);
                w.task = -1;
            }
        }
    };
    feed();

    for (;;) {
        std::vector<pollfd> fds;
        std::vector<size_t> owners;
        for (size_t k = 0; k < workers.size(); ++k)
            if (workers[k].result >= 0) {
                fds.push_back({workers[k].result, POLLIN, 0});
                owners.push_back(k);
            }
        if (fds.empty()) break;
        const bool anyIdle = std::any_of(workers.begin(), workers.end(),
                                         [](const Worker& w) { return w.task >= 0 && w.busyWith < 0; });
        // The list is polled only while an idle worker could take an entry. When all are busy, the
        // next report calls feed, which asks the list again.
        const bool waitList = listWaiting && !listDone && anyIdle;
        // Appended last, so that fds[f] and owners[f] keep belonging together.
        if (waitList) fds.push_back({list.Fd(), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (waitList && fds.back().revents) {
            list.Fill();
            feed();
        }
        for (size_t f = 0; f < owners.size(); ++f) {
            if (!(fds[f].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = workers[owners[f]];
            ResultHead head{};
            FileReport r;
            // An idle worker that ends fails at the first read; one that dies halfway through a
            // report fails at a later one.
            bool ok = ReadAll(w.result, &head, sizeof head) && int64_t(head.index) == w.busyWith;
            if (ok) {
                r.status = int(head.status);
                r.skipped = head.skipped != 0;
                r.out.resize(head.out);
                r.err.resize(head.err);
                ok = ReadAll(w.result, r.out.data(), r.out.size()) && ReadAll(w.result, r.err.data(), r.err.size());
            }
            if (ok) {
                w.busyWith = -1;
                printer.Add(head.index, std::move(r));
                feed();
                continue;
            }
            // End of the worker: normal when it had nothing to do, else the
            // file it held is reported as failed and a new worker goes on.
            const int64_t lost = w.busyWith;
            // Closed before EndReason waits: a worker that is still running then meets end-of-file
            // or a failed write and exits, so the wait can finish.
            Retire(w);
            const std::string why = EndReason(w.pid);
            w.pid = -1;
            if (lost >= 0) {
                FileReport failed;
                failed.status = kExitError;
                failed.err = "zorv: " + w.path + ": " + why + "\n";
                w.busyWith = -1;
                printer.Add(uint64_t(lost), std::move(failed));
                // The replacement takes over the same slot, and its new result pipe is first
                // polled in the next round.
                if (!listDone && Spawn(w, workers, job)) feed();
            }
        }
    }
    // Entries never handed out (no worker could be started) are read here.
    if (!listDone)
        while (list.Next(e) == FileList::Got::kEntry) runHere();
    for (Worker& w : workers)
        if (w.pid > 0) waitpid(w.pid, nullptr, 0);
    printer.progress.Clear();
    return printer.Status();
}

}  // namespace zorvtool
