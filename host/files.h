// Writing files that belong to the user without touching anything else.
//
// Every file a run writes in full (output data sets, their schemas, the
// report files, plot files) is made as a temporary file in its target's
// directory and renamed over the target once complete. The temporary is
// made exclusively: unnamed (O_TMPFILE) where the file system allows, so
// nothing exists under a name until the moment before the rename, else
// under an unpredictable name created with O_EXCL. A name planted in
// advance, a symbolic link or any other file, is therefore never opened.
// Names that exist while a run may be interrupted are removed by the
// handlers of SIGTERM, SIGHUP and SIGINT before the signal takes effect.
//
// A target that is not a regular file (a FIFO, a device, a symbolic link)
// is never replaced: data sets refuse it, and the files a user may point
// at a terminal or a pipe (the log, the listing, the report files) are
// written through such a target instead.
#ifndef DUALMAP_HOST_FILES_H
#define DUALMAP_HOST_FILES_H

#include <cstdio>
#include <string>
#include <string_view>

namespace host {

// True when a and b name one file: the same inode when both exist,
// otherwise the same absolute path once the directory is resolved.
bool same_file(const std::string &a, const std::string &b);

// "" when path is absent or a regular file; otherwise what it is ("a
// symbolic link", "a named pipe", "a character device", "a directory" ...),
// without following a link.
std::string special_kind(const std::string &path);

// Opens path for writing the way a stream of text the user directs should
// be: a FIFO, a device or a path under /dev or /proc (/dev/stdout) is
// written through, appending; a regular file is made or truncated (append
// false) or appended to (append true). A symbolic link elsewhere is not
// followed. Returns the descriptor, or -1 with errno set (ELOOP for a
// symbolic link).
int open_for_writing(const std::string &path, bool append);

// Writes all of text to fd, resuming after an interrupted or partial
// write; false when the descriptor refuses part of it.
bool write_all(int fd, std::string_view text);

// True when path is written through by open_for_writing rather than
// replaced: it is under /dev or /proc, or exists and is neither a regular
// file nor a symbolic link.
bool writes_through(const std::string &path);

// A file written beside its target and put in its place when complete.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();  // discards an uncommitted file
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // Makes the temporary file for target. False with *error the cause
    // (for the caller to put after the target's name) when target is not
    // a regular file or the directory admits no new file.
    bool open(const std::string &target, std::string *error);
    // The stream to write to; valid between open and commit or discard.
    std::FILE *stream() { return stream_; }
    // Flushes and renames the file over the target. False with *error the
    // cause (the target stays as it was, the temporary file is gone).
    bool commit(std::string *error);
    // Drops the file; the target stays as it was.
    void discard();

private:
    bool name_it(std::string *error);

    std::string target_;
    std::string name_;         // the temporary's name, "" while unnamed
    std::FILE *stream_ = nullptr;
    int slot_ = -1;            // its place among the names removed on a signal
};

// An advisory lock on the directory of a file, held while a CSV data set
// and its schema are put in place (exclusive) or read together (shared),
// so that a reader never pairs one run's data with another run's schema.
// A directory that cannot be opened is not locked: the lock only orders
// dualmap's own readers and writers.
class DirectoryLock {
public:
    DirectoryLock(const std::string &file, bool exclusive);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;

private:
    int fd_ = -1;
};

// A descriptor held open so that a file is read again as the same file
// even after another run replaced it under its name.
class PinnedFile {
public:
    explicit PinnedFile(int fd) : fd_(fd) {}
    ~PinnedFile();
    PinnedFile(const PinnedFile &) = delete;
    PinnedFile &operator=(const PinnedFile &) = delete;
    // A path that opens the pinned file afresh (from its first byte).
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// Installs the signal handlers that remove the temporary files still
// named; the signal's default action follows. Call once at start.
void remove_temporaries_on_signals();

}  // namespace host

#endif
