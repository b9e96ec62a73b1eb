// The fuzz targets that read files rewrite one scratch file per process for
// each input: the readers under test take paths, not memory.
#ifndef DUALMAP_FUZZ_SCRATCH_FILE_H
#define DUALMAP_FUZZ_SCRATCH_FILE_H

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

// The process's scratch file, made on first use, holding data[0..size).
inline const std::string &write_scratch_file(const uint8_t *data, size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/dualmap-fuzz-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(name);
    }();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    return path;
}

#endif
