// The utility data set: the matrix store's scratch file.
//
// A real file made in Settings::tmp_dir, else $TMPDIR, else /tmp, and
// removed from its directory as soon as it is open, so nothing is left
// behind even when the process dies. It is addressed by byte from 1 (the
// store's convention); positioning past the end extends it. Every failure
// (a full disk, an I/O error, a bad address, an injected fault) comes back
// as a negative code, never ignored; the file is closed when the store asks
// or, at the latest, when the step that opened it ends.
//
// Sequential writes are gathered in a buffer and written in large pieces:
// the store spills a matrix row by row, and one system call per row made
// spilling a million-row matrix slow. A failure of a gathered write is
// reported by the next call that writes the buffer out (a write elsewhere,
// a read, or the close).
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/log.h"
#include "host/runtime.h"
#include "host/step_state.h"
#include "host/store/store_services.h"

namespace host {

namespace {

constexpr size_t kGatherBytes = 1 << 20;

struct UtilFile {
    int fd = -1;
    int64_t position = 0;   // file offset of the next transfer
    int64_t size = 0;       // including gathered bytes not yet written
    std::vector<char> pending;
    int64_t pending_at = 0; // file offset of pending[0]
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

int write_all(int fd, const char *p, size_t bytes, int64_t at)
{
    size_t done = 0;
    while (done < bytes) {
        ssize_t n = ::pwrite(fd, p + done, bytes - done, static_cast<off_t>(at + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -(n < 0 && errno ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Writes the gathered bytes out; 0 or a negative errno.
int flush(UtilFile *f)
{
    if (f->pending.empty())
        return 0;
    int rc = write_all(f->fd, f->pending.data(), f->pending.size(), f->pending_at);
    f->pending.clear();
    return rc;
}

std::string scratch_dir()
{
    const std::string &dir = session().settings().tmp_dir;
    if (!dir.empty())
        return dir;
    const char *env = std::getenv("TMPDIR");
    if (env && *env)
        return env;
    return "/tmp";
}

// Whether the fault counter of this kind of call fires now.
bool injected(long &calls, long &fail_at)
{
    if (fail_at <= 0)
        return false;
    if (++calls < fail_at)
        return false;
    fail_at = 0;
    calls = 0;
    return true;
}

// Closes the file; 0 or the negative errno of the last gathered write.
int close_file(UtilFile *f)
{
    int rc = flush(f);
    if (f->fd >= 0)
        ::close(f->fd);
    *f->alive = false;
    --store_state().open_util_files;
    delete f;
    return rc;
}

int util_open(void **handle, const void *) noexcept
{
    if (!handle)
        return -EINVAL;
    *handle = nullptr;
    try {
        std::string path = scratch_dir() + "/dualmap-util-XXXXXX";
        std::vector<char> name(path.begin(), path.end());
        name.push_back('\0');
        int fd = ::mkstemp(name.data());
        if (fd < 0)
            return -(errno ? errno : EIO);
        ::unlink(name.data());
        auto *f = new UtilFile;
        f->fd = fd;
        ++store_state().open_util_files;
        if (StepState *step = session().step()) {
            std::shared_ptr<bool> alive = f->alive;
            step->on_end([f, alive] {
                if (*alive)
                    close_file(f);
            });
        }
        *handle = f;
        return 0;
    } catch (...) {
        return -ENOMEM;
    }
}

int util_seek(void *handle, double address) noexcept
{
    auto *f = static_cast<UtilFile *>(handle);
    if (!f)
        return -EBADF;
    StoreFaults &faults = store_state().faults;
    if (injected(faults.seeks, faults.seek_fail_at))
        return -EIO;
    if (!(address >= 1.0) || address != std::floor(address) || address > 9.0e15)
        return -EINVAL;
    auto offset = static_cast<int64_t>(address) - 1;
    if (offset > f->size) {
        if (::ftruncate(f->fd, static_cast<off_t>(offset)) != 0)
            return -(errno ? errno : EIO);
        f->size = offset;
    }
    f->position = offset;
    return 0;
}

int util_write(void *handle, const void *buffer, long bytes) noexcept
{
    auto *f = static_cast<UtilFile *>(handle);
    if (!f || bytes < 0 || (bytes > 0 && !buffer))
        return -EINVAL;
    StoreFaults &faults = store_state().faults;
    if (injected(faults.writes, faults.write_fail_at))
        return -EIO;
    const char *p = static_cast<const char *>(buffer);
    auto n = static_cast<size_t>(bytes);
    bool follows = f->position == f->pending_at + static_cast<int64_t>(f->pending.size());
    if (!f->pending.empty() && (!follows || f->pending.size() + n > kGatherBytes)) {
        if (int rc = flush(f))
            return rc;
    }
    if (n >= kGatherBytes) {
        if (int rc = write_all(f->fd, p, n, f->position))
            return rc;
    } else {
        try {
            if (f->pending.empty()) {
                f->pending.reserve(kGatherBytes);
                f->pending_at = f->position;
            }
            f->pending.insert(f->pending.end(), p, p + n);
        } catch (...) {
            return -ENOMEM;
        }
    }
    f->position += bytes;
    if (f->position > f->size)
        f->size = f->position;
    return 0;
}

int util_read(void *handle, void *buffer, long bytes) noexcept
{
    auto *f = static_cast<UtilFile *>(handle);
    if (!f || bytes < 0 || (bytes > 0 && !buffer))
        return -EINVAL;
    StoreFaults &faults = store_state().faults;
    if (injected(faults.reads, faults.read_fail_at))
        return -EIO;
    if (int rc = flush(f))
        return rc;
    char *p = static_cast<char *>(buffer);
    long done = 0;
    while (done < bytes) {
        ssize_t n = ::pread(f->fd, p + done, static_cast<size_t>(bytes - done),
                            static_cast<off_t>(f->position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -(errno ? errno : EIO);
        if (n == 0)
            return -ESPIPE;  // reading beyond the end of the file
        done += n;
    }
    f->position += bytes;
    return 0;
}

int util_close(void *handle, int) noexcept
{
    if (!handle)
        return -EBADF;
    return close_file(static_cast<UtilFile *>(handle));
}

}  // namespace

void inject_util_faults(long seek_at, long write_at, long read_at)
{
    StoreFaults &f = store_state().faults;
    f.seek_fail_at = seek_at;
    f.write_fail_at = write_at;
    f.read_fail_at = read_at;
    f.seeks = f.writes = f.reads = 0;
}

// Registers the utility data set entries; called from register_store_entries.
void register_util_entries(Session &s)
{
    s.register_entry(HOST_UTIL_OPEN, reinterpret_cast<host_fn>(&util_open));
    s.register_entry(HOST_UTIL_SEEK, reinterpret_cast<host_fn>(&util_seek));
    s.register_entry(HOST_UTIL_READ, reinterpret_cast<host_fn>(&util_read));
    s.register_entry(HOST_UTIL_WRITE, reinterpret_cast<host_fn>(&util_write));
    s.register_entry(HOST_UTIL_CLOSE, reinterpret_cast<host_fn>(&util_close));
}

}  // namespace host
