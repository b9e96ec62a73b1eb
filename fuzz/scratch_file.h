// The scratch space of a fuzz target: one folder per process, made on first
// use in $TMPDIR (or /tmp) and removed with all it holds when the process
// exits, so that runs leave nothing behind. The readers under test take
// paths, not memory, so the targets that read files rewrite one scratch
// file in it for each input.
#ifndef DUALMAP_FUZZ_SCRATCH_FILE_H
#define DUALMAP_FUZZ_SCRATCH_FILE_H

#include <ftw.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fuzz_scratch {

inline std::string &folder_path()
{
    static std::string path;
    return path;
}

inline int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    std::remove(path);
    return 0;
}

// Runs at exit: depth first, so each folder is empty when it is removed.
inline void remove_folder()
{
    if (!folder_path().empty())
        nftw(folder_path().c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace fuzz_scratch

// The process's scratch folder; tag tells the targets' folders apart. A
// folder that cannot be made aborts the run: no input could be tried.
inline const std::string &scratch_folder(const char *tag)
{
    std::string &path = fuzz_scratch::folder_path();
    if (path.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/dualmap-fuzz-" + tag + "-XXXXXX";
        if (!mkdtemp(name.data()))
            std::abort();
        path = name;
        // registered after path was made, so it runs before path is destroyed
        std::atexit(fuzz_scratch::remove_folder);
    }
    return path;
}

// The process's scratch file, holding data[0..size).
inline const std::string &write_scratch_file(const uint8_t *data, size_t size)
{
    static const std::string path = scratch_folder("file") + "/input";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    return path;
}

#endif
