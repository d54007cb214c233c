/*
 * Hands out the paths to work through one by one, from three sources in a fixed order: folders
 * already open, the named paths, then a list arriving on a descriptor. TryNext picks the next
 * entry without waiting for the list; Next wraps it, polling the descriptor and calling Fill until
 * an entry or the end turns up. Open folders form a stack, so a subfolder is finished before its
 * parent goes on. Errors and notes travel as entries too and so keep their place in the sequence.
 */
#include "file_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvtool {
namespace {

// stat follows links, so a link to a folder counts as one. A path that cannot be examined does
// not, and a missing named path therefore stays an ordinary file entry.
bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

FileEntry Message(const std::string& path, const std::string& text, int status) {
    FileEntry e;
    e.path = path;
    e.message = "zorv: " + path + ": " + text + "\n";
    e.status = status;
    return e;
}

}  // namespace

FileList::FileList(std::vector<std::string> named, bool recursive, bool quiet)
    : named_(std::move(named)), recursive_(recursive), quiet_(quiet) {
    const bool anyFolder = std::any_of(named_.begin(), named_.end(), IsFolder);
    known_ = anyFolder ? 0 : named_.size();
    single_ = named_.size() == 1 && !anyFolder;
}

FileList::~FileList() {
    // ownFd_ is set only for a descriptor OpenList opened itself, so standard input stays open.
    if (ownFd_ && fd_ >= 0) close(fd_);
}

bool FileList::OpenList(const std::string& file, bool null, std::string& reason) {
    listName_ = file == "-" ? "the list on standard input" : file;
    null_ = null;
    // The length of a list is unknown while it is still being written, so what the constructor
    // worked out from the names no longer holds.
    known_ = 0;
    single_ = false;
    if (file == "-") {
        fd_ = STDIN_FILENO;
        return true;
    }
    fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ownFd_ = true;
    return true;
}

// Either pushes the folder onto the stack or puts a message in `entry`. Callers tell the two apart
// by whether the message is empty, so they must pass a cleared entry.
void FileList::EnterFolder(const std::string& path, FileEntry& entry) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        entry = Message(path, std::string("cannot open the folder: ") + std::strerror(errno), 2);
        return;
    }
    Folder folder;
    folder.path = path;
    while (const dirent* d = readdir(dir))
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) folder.names.push_back(d->d_name);
    closedir(dir);
    // readdir promises no order. The comparison is by bytes, so "10" comes before "2" and "B"
    // before "a".
    std::sort(folder.names.begin(), folder.names.end());
    if (folder.names.empty()) {
        entry = Message(path, "the folder is empty", 0);
        return;
    }
    folders_.push_back(std::move(folder));
}

// The next entry from the open folders, depth first in name order; false
// when they are done.
bool FileList::FromFolders(FileEntry& entry) {
    while (!folders_.empty()) {
        Folder& f = folders_.back();
        if (f.next >= f.names.size()) {
            folders_.pop_back();
            continue;
        }
        // `next` moves on before EnterFolder can push to folders_, which may move the elements and
        // leave `f` dangling. After that call the loop must fetch `f` anew.
        const std::string path = Join(f.path, f.names[f.next++]);
        struct stat st, link;
        if (stat(path.c_str(), &st) != 0) {
            entry = Message(path, std::strerror(errno), 2);
            return true;
        }
        if (S_ISDIR(st.st_mode)) {
            // stat has followed the link, so only lstat can reveal it. Staying out of linked
            // folders keeps a link to a parent from recursing without end.
            const bool linked = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
            if (recursive_ && !linked) {
                entry = FileEntry();
                EnterFolder(path, entry);
                // Errors go out even when quiet; notes do not. An empty message means the folder
                // was pushed, and the next round starts on its names.
                if (!entry.message.empty() && (entry.status != 0 || !quiet_)) return true;
                continue;
            }
            if (quiet_) continue;
            entry = Message(path, linked ? "a link to a folder, skipped" : "a folder, skipped (--recursive reads it)", 0);
            return true;
        }
        if (!S_ISREG(st.st_mode)) {
            if (quiet_) continue;
            entry = Message(path, "not a regular file, skipped", 0);
            return true;
        }
        entry = FileEntry();
        entry.path = path;
        entry.kind = FileEntry::kInFolder;
        return true;
    }
    return false;
}

FileList::Got FileList::TryNext(FileEntry& entry) {
    if (FromFolders(entry)) return Got::kEntry;
    while (nextNamed_ < named_.size()) {
        const std::string& path = named_[nextNamed_++];
        // "-" is passed on as it is, even if a folder of that name exists.
        if (path != "-" && IsFolder(path)) {
            entry = FileEntry();
            EnterFolder(path, entry);
            if (!entry.message.empty() && (entry.status != 0 || !quiet_)) return Got::kEntry;
            if (FromFolders(entry)) return Got::kEntry;
            continue;
        }
        entry = FileEntry();
        entry.path = path;
        return Got::kEntry;
    }
    if (fd_ < 0) return Got::kEnd;
    // A whole path from the list: up to its separator, or the last bytes at the end.
    for (;;) {
        const char separator = null_ ? '\0' : '\n';
        const size_t end = buffer_.find(separator, start_);
        // The bytes at hand may be only the start of a path, so they stay in the buffer until a
        // separator or the end arrives.
        if (end == std::string::npos && !eof_) return Got::kWait;
        if (end == std::string::npos && start_ >= buffer_.size()) {
            if (listError_.empty()) return Got::kEnd;
            entry = Message(listName_, listError_, 2);
            // Clearing the text makes the error appear once; the next call returns kEnd.
            listError_.clear();
            return Got::kEntry;
        }
        const size_t stop = end == std::string::npos ? buffer_.size() : end;
        std::string path = buffer_.substr(start_, stop - start_);
        // The last path may lack a separator: for "a\nb", start_ goes to 2 after "a" and to 3
        // after "b".
        start_ = stop + (end == std::string::npos ? 0 : 1);
        // Waiting until more than half the buffer is used up means each erase moves fewer bytes
        // than it removes, so long lists do not cost repeated copying.
        if (start_ > (1u << 16) && start_ * 2 > buffer_.size()) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        // Drops the carriage return of CR LF line ends. In a NUL-separated list it belongs to the
        // name.
        if (!null_ && !path.empty() && path.back() == '\r') path.pop_back();
        if (path.empty()) continue;
        entry = FileEntry();
        entry.path = std::move(path);
        entry.kind = FileEntry::kListed;
        return Got::kEntry;
    }
}

void FileList::Fill() {
    if (fd_ < 0 || eof_) return;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) listError_ = std::string("read error: ") + std::strerror(errno);
        if (n <= 0) eof_ = true;
        else buffer_.append(chunk, size_t(n));
        // One successful read per call: a second could block on a pipe that has nothing more to
        // give yet.
        return;
    }
}

FileList::Got FileList::Next(FileEntry& entry) {
    for (;;) {
        const Got got = TryNext(entry);
        if (got != Got::kWait) return got;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) eof_ = true;
        Fill();
    }
}

}  // namespace zorvtool
