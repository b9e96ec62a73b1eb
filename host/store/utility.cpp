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
// Reads and writes go through a small write-back cache of file blocks:
// the store spills and reads matrices row by row, often alternating
// between two matrices, and one system call per row made a million-row
// matrix on the file slow. The cached blocks are the truth for the bytes
// they hold; a transfer too large for the cache goes to the file directly
// and is reconciled with the cached blocks it overlaps. A failure to write
// a block out is reported by the call that evicts it, or by the close.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

constexpr int64_t kBlockBytes = 256 << 10;
constexpr size_t kCachedBlocks = 32;
// Transfers of this size or more bypass the cache.
constexpr int64_t kDirectBytes = 4 * kBlockBytes;

struct Block {
    int64_t at = -1;        // file offset of data[0], a multiple of kBlockBytes
    std::vector<char> data; // kBlockBytes bytes
    bool dirty = false;
    uint64_t used = 0;      // last use, for eviction
};

struct UtilFile {
    int fd = -1;
    int64_t position = 0;   // file offset of the next transfer
    int64_t size = 0;       // logical size, including cached bytes not yet written
    std::vector<Block> blocks;
    size_t last = 0;        // the block used last: the likely next one
    uint64_t clock = 0;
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

// Reads bytes at offset at, looping over short reads; the number read (less
// than bytes only at the end of the file) or a negative errno.
int64_t read_some(int fd, char *p, int64_t bytes, int64_t at)
{
    int64_t done = 0;
    while (done < bytes) {
        ssize_t n = ::pread(fd, p + done, static_cast<size_t>(bytes - done), static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -(errno ? errno : EIO);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// Writes a dirty block out (no further than the logical size); 0 or a
// negative errno.
int write_block(UtilFile *f, Block &b)
{
    if (!b.dirty)
        return 0;
    b.dirty = false;
    const int64_t bytes = std::min(kBlockBytes, f->size - b.at);
    return bytes > 0 ? write_all(f->fd, b.data.data(), static_cast<size_t>(bytes), b.at) : 0;
}

// The cached block at offset at (a block boundary), read in unless the
// caller overwrites all of it; null with *rc set on failure.
Block *block_at(UtilFile *f, int64_t at, bool whole, int *rc)
{
    if (f->last < f->blocks.size() && f->blocks[f->last].at == at) {
        f->blocks[f->last].used = ++f->clock;
        return &f->blocks[f->last];
    }
    size_t k = 0;
    for (; k < f->blocks.size(); ++k) {
        if (f->blocks[k].at == at)
            break;
    }
    if (k == f->blocks.size()) {
        if (f->blocks.size() < kCachedBlocks) {
            f->blocks.emplace_back();
            f->blocks.back().data.resize(static_cast<size_t>(kBlockBytes));
        } else {
            k = 0;
            for (size_t j = 1; j < f->blocks.size(); ++j) {
                if (f->blocks[j].used < f->blocks[k].used)
                    k = j;
            }
            if ((*rc = write_block(f, f->blocks[k])) != 0)
                return nullptr;
        }
        Block &b = f->blocks[k];
        b.at = at;
        b.dirty = false;
        int64_t got = 0;
        if (!whole) {
            got = read_some(f->fd, b.data.data(), kBlockBytes, at);
            if (got < 0) {
                b.at = -1;
                *rc = static_cast<int>(got);
                return nullptr;
            }
        }
        // Bytes the file does not hold yet read as zeros, as past its end.
        std::fill(b.data.begin() + got, b.data.end(), 0);
    }
    f->last = k;
    f->blocks[k].used = ++f->clock;
    return &f->blocks[k];
}

// Writes every dirty block out; 0 or the first negative errno.
int flush(UtilFile *f)
{
    int rc = 0;
    for (Block &b : f->blocks) {
        int r = write_block(f, b);
        if (rc == 0)
            rc = r;
    }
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
    const int64_t end = f->position + bytes;
    if (bytes >= kDirectBytes) {
        if (int rc = write_all(f->fd, p, static_cast<size_t>(bytes), f->position))
            return rc;
        for (Block &b : f->blocks) {
            if (b.at < 0 || b.at >= end || b.at + kBlockBytes <= f->position)
                continue;
            const int64_t from = std::max(f->position, b.at);
            const int64_t to = std::min(end, b.at + kBlockBytes);
            std::memcpy(b.data.data() + (from - b.at), p + (from - f->position), static_cast<size_t>(to - from));
        }
    } else {
        try {
            for (int64_t at = f->position; at < end;) {
                const int64_t start = at - at % kBlockBytes;
                const int64_t to = std::min(end, start + kBlockBytes);
                int rc = 0;
                Block *b = block_at(f, start, at == start && to == start + kBlockBytes, &rc);
                if (!b)
                    return rc;
                std::memcpy(b->data.data() + (at - start), p + (at - f->position), static_cast<size_t>(to - at));
                b->dirty = true;
                at = to;
            }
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
    char *p = static_cast<char *>(buffer);
    const int64_t end = f->position + bytes;
    if (end > f->size)
        return -ESPIPE;  // reading beyond the end of the file
    if (bytes >= kDirectBytes) {
        const int64_t got = read_some(f->fd, p, bytes, f->position);
        if (got < 0)
            return static_cast<int>(got);
        std::fill(p + got, p + bytes, 0);
        for (const Block &b : f->blocks) {
            if (b.at < 0 || b.at >= end || b.at + kBlockBytes <= f->position)
                continue;
            const int64_t from = std::max(f->position, b.at);
            const int64_t to = std::min(end, b.at + kBlockBytes);
            std::memcpy(p + (from - f->position), b.data.data() + (from - b.at), static_cast<size_t>(to - from));
        }
    } else {
        try {
            for (int64_t at = f->position; at < end;) {
                const int64_t start = at - at % kBlockBytes;
                const int64_t to = std::min(end, start + kBlockBytes);
                int rc = 0;
                Block *b = block_at(f, start, false, &rc);
                if (!b)
                    return rc;
                std::memcpy(p + (at - f->position), b->data.data() + (at - start), static_cast<size_t>(to - at));
                at = to;
            }
        } catch (...) {
            return -ENOMEM;
        }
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
    s.register_entry<HOST_UTIL_OPEN>(&util_open);
    s.register_entry<HOST_UTIL_SEEK>(&util_seek);
    s.register_entry<HOST_UTIL_READ>(&util_read);
    s.register_entry<HOST_UTIL_WRITE>(&util_write);
    s.register_entry<HOST_UTIL_CLOSE>(&util_close);
}

}  // namespace host
