// The files `zorv read` works through: the paths named on the command line
// (a folder stands for the files in it, in name order), then the paths of a
// list read from a file or a pipe while it is still being written.
#ifndef ZORV_TOOL_FILE_LIST_H
#define ZORV_TOOL_FILE_LIST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvtool {

struct FileEntry {
    enum Kind : uint8_t { kNamed, kInFolder, kListed };
    std::string path;
    Kind kind = kNamed;
    // Set when there is no file to read: the message shown in its place,
    // with the exit class it stands for (0 for a note).
    std::string message;
    int status = 0;
};

class FileList {
  public:
    FileList(std::vector<std::string> named, bool recursive, bool quiet);
    ~FileList();
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    // A list of paths to read after the named ones ("-": standard input),
    // one a line or, with `null`, each ended by a NUL byte.
    bool OpenList(const std::string& file, bool null, std::string& reason);

    enum class Got { kEntry, kWait, kEnd };
    // The next entry without waiting: kWait when the list has no whole path
    // ready yet (wait for Fd() to be readable, then Fill()).
    Got TryNext(FileEntry& entry);
    // The next entry, waiting for the list when needed: kEntry or kEnd.
    Got Next(FileEntry& entry);
    int Fd() const { return fd_; }
    // Takes in what the list has to give (after Fd() was found readable).
    void Fill();

    // The number of entries when known before the run (named files only), else 0.
    size_t KnownTotal() const { return known_; }
    // One file named and nothing else.
    bool Single() const { return single_; }

  private:
    struct Folder {
        std::string path;
        std::vector<std::string> names;
        size_t next = 0;
    };
    bool FromFolders(FileEntry& entry);
    void EnterFolder(const std::string& path, FileEntry& entry);

    std::vector<std::string> named_;
    size_t nextNamed_ = 0;
    std::vector<Folder> folders_;  // the open folders, innermost last
    bool recursive_, quiet_;
    size_t known_ = 0;
    bool single_ = false;

    std::string listName_;
    int fd_ = -1;
    bool ownFd_ = false, eof_ = false, null_ = false;
    std::string buffer_;
    size_t start_ = 0;  // the first byte of `buffer_` not yet taken
    std::string listError_;
};

}  // namespace zorvtool

#endif
