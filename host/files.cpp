// Exclusive temporary files, replacement by rename, and the targets that
// are written through instead of replaced.
#include "host/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>

namespace host {

namespace {

// The names of temporary files that exist now, for the signal handlers.
// Fixed storage: a handler may neither allocate nor lock.
constexpr int kNamedSlots = 64;
// A slot's name is written before its flag is set, so the handler reads only names whose flag is
// set.
char named_files[kNamedSlots][PATH_MAX];
volatile sig_atomic_t named_used[kNamedSlots];

// Returns the slot, or -1 when the name is too long or all 64 slots are taken; such a file is then
// not removed on a signal. The copy includes the terminating zero.
int remember_name(const std::string &name)
{
    if (name.size() >= PATH_MAX)
        return -1;
    for (int k = 0; k < kNamedSlots; ++k) {
        if (!named_used[k]) {
            std::memcpy(named_files[k], name.c_str(), name.size() + 1);
            // the name is complete before a handler can see the slot in use
            std::atomic_signal_fence(std::memory_order_seq_cst);
            named_used[k] = 1;
            return k;
        }
    }
    return -1;
}

void forget_name(int slot)
{
    // Out-of-range slots, such as the -1 kept when nothing was registered, are ignored.
    if (slot >= 0 && slot < kNamedSlots)
        named_used[slot] = 0;
}

void remove_named_and_reraise(int sig)
{
    // Only unlink, signal and raise are called here, all of them async-signal-safe. The default
    // action is restored before the signal is raised again, so the process ends as that signal
    // would end it.
    for (int k = 0; k < kNamedSlots; ++k) {
        if (named_used[k])
            ::unlink(named_files[k]);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

std::string directory_of(const std::string &path)
{
    // For example, "a.csv" gives ".", "/a.csv" gives "/" and "d/a.csv" gives "d".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The absolute path of path with its directory resolved; path itself when
// the directory does not exist.
std::string absolute(const std::string &path)
{
    char resolved[PATH_MAX];
    // Only the directory is resolved, so the file itself need not exist; its last component stays
    // as written.
    if (!::realpath(directory_of(path).c_str(), resolved))
        return path;
    return std::string(resolved) + "/" + base_of(path);
}

bool under_system_tree(const std::string &path)
{
    // A prefix test on the text as written, with no links resolved.
    return path.compare(0, 5, "/dev/") == 0 || path.compare(0, 6, "/proc/") == 0;
}

// The mode a new file gets from the umask, as open(O_CREAT, 0666) gives.
mode_t creation_mode()
{
    static const mode_t mode = [] {
        // The umask can only be read by setting it, so it is set to 0 and restored at once. The
        // static computes this once per process; with umask 022 the mode is 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

std::string random_suffix()
{
    static std::mt19937_64 engine{std::random_device{}()};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int k = 0; k < 12; ++k)
        s += digits[engine() % (sizeof digits - 1)];
    return s;
}

}  // namespace

bool write_all(int fd, std::string_view text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried. A write of zero bytes counts as a failure, so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa {}, sb {};
    // When both paths exist, identity is device and inode, so links and different spellings match.
    // Otherwise, e.g. when one is not yet made, the resolved paths are compared.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return absolute(a) == absolute(b);
}

std::string special_kind(const std::string &path)
{
    struct stat st {};
    // lstat reports a symbolic link as such instead of following it. A missing path or a regular
    // file gives "", meaning the target may be replaced.
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return "";
    if (S_ISLNK(st.st_mode))
        return "a symbolic link";
    if (S_ISFIFO(st.st_mode))
        return "a named pipe";
    if (S_ISCHR(st.st_mode))
        return "a character device";
    if (S_ISBLK(st.st_mode))
        return "a block device";
    if (S_ISDIR(st.st_mode))
        return "a directory";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    return "not a regular file";
}

bool writes_through(const std::string &path)
{
    // Paths under /dev/ and /proc/ are always written in place. Elsewhere an existing fifo, device
    // or socket is written in place, while a regular file, link, directory or missing path is not.
    if (under_system_tree(path))
        return true;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) &&
           !S_ISDIR(st.st_mode);
}

int open_for_writing(const std::string &path, bool append)
{
    // A target written in place is appended to, and never created or truncated.
    if (writes_through(path))
        return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // O_NOFOLLOW refuses a symbolic link as the last component. A new file gets 0666 less the
    // umask.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
}

ReplacementFile::~ReplacementFile()
{
    discard();
}

bool ReplacementFile::open(const std::string &target, std::string *error)
{
    // A second open first drops the previous temporary.
    discard();
    target_ = target;
    const std::string kind = special_kind(target);
    if (!kind.empty()) {
        *error = "it is " + kind + ", not a regular file";
        return false;
    }
    const std::string dir = directory_of(target);
    // An unnamed file in the target's directory lies on the same file system, so the later rename
    // can replace the target, and it vanishes by itself if the process dies.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creation_mode());
    // These errors mean the directory or file system lacks unnamed files, so a named file is made
    // instead; any other error fails.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here: a fresh name, made exclusively.
        std::string name = dir + "/." + base_of(target) + ".XXXXXX";
        // mkostemp creates the file with mode 0600, so fchmod below gives it the usual creation
        // mode.
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
            name_ = name;
            // Registered at once, so a signal removes it.
            slot_ = remember_name(name_);
            ::fchmod(fd, creation_mode());
        }
    }
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
        *error = std::strerror(errno);
        ::close(fd);
        // The descriptor is closed directly, since no stream owns it; discard then removes the
        // named file, if one was made.
        discard();
        return false;
    }
    return true;
}

bool ReplacementFile::name_it(std::string *error)
{
    if (!name_.empty())
        return true;
    // The unnamed file is reached through its descriptor's /proc entry, and linkat with
    // AT_SYMLINK_FOLLOW gives it a name.
    const std::string fd_path = "/proc/self/fd/" + std::to_string(::fileno(stream_));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = directory_of(target_) + "/." + base_of(target_) + "." + random_suffix();
        // Registered first: a signal between the link and the rename must
        // find the name.
        slot_ = remember_name(name);
        if (::linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            name_ = name;
            return true;
        }
        forget_name(slot_);
        slot_ = -1;
        // Only a name that already exists is retried, with up to 100 random names; any other error
        // ends the attempt with errno.
        if (errno != EEXIST)
            break;
    }
    *error = std::strerror(errno);
    return false;
}

bool ReplacementFile::commit(std::string *error)
{
    if (!stream_) {
        *error = "the file is not open";
        return false;
    }
    // Buffered data must reach the file before it takes the target's place.
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    if (!ok)
        *error = std::strerror(errno);
    // The target is checked again: it may have been made meanwhile.
    const std::string kind = special_kind(target_);
    if (ok && !kind.empty()) {
        *error = "it is " + kind + ", not a regular file";
        ok = false;
    }
    ok = ok && name_it(error);
    // rename replaces the target in one step, so readers see either the old file or the new one.
    if (ok && std::rename(name_.c_str(), target_.c_str()) != 0) {
        *error = std::strerror(errno);
        ok = false;
    }
    // Once renamed, the temporary name no longer exists, so it is dropped from the signal list and
    // from discard.
    if (ok) {
        forget_name(slot_);
        slot_ = -1;
        name_.clear();
    }
    // flushed and renamed already: a failing close changes nothing
    std::fclose(stream_);
    stream_ = nullptr;
    // On failure, discard removes the temporary name, if one was linked.
    if (!ok)
        discard();
    return ok;
}

void ReplacementFile::discard()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!name_.empty())
        ::unlink(name_.c_str());
    forget_name(slot_);
    slot_ = -1;
    name_.clear();
}

DirectoryLock::DirectoryLock(const std::string &file, bool exclusive)
{
    // The lock is taken on the file's directory, so it covers the data file and its schema
    // together.
    fd_ = ::open(directory_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // Interrupted waits are retried. Any other failure leaves fd_ at -1, and the holder goes on
    // without a lock.
    while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

DirectoryLock::~DirectoryLock()
{
    // Closing the descriptor releases the flock.
    if (fd_ >= 0)
        ::close(fd_);
}

PinnedFile::~PinnedFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void remove_temporaries_on_signals()
{
    struct sigaction action {};
    // One handler serves all three signals, with an empty mask and no flags.
    action.sa_handler = &remove_named_and_reraise;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction old {};
        // A signal the caller chose to ignore stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &action, nullptr);
    }
}

}  // namespace host
