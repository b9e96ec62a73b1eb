// Fuzz target: the CSV reader and the dictionary inferred from a file.
// Arbitrary bytes are read record by record and as a whole file; every
// malformed record must come back as an error naming its line, never as a
// crash, a hang or a record past the end.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/data/csv.h"

namespace {

// One scratch file per process, rewritten for each input.
const std::string &scratch_path()
{
    static const std::string path = [] {
        char name[] = "/tmp/dualmap-fuzz-csv-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);

    std::istringstream in(bytes);
    host::CsvReader reader(in);
    std::vector<std::string> fields;
    std::string error;
    int rc;
    size_t records = 0;
    while ((rc = reader.next(&fields, &error)) == 1) {
        if (++records > size + 1)
            std::abort();   // more records than bytes: the reader does not advance
    }
    if (rc == -1 && error.rfind("line ", 0) != 0)
        std::abort();       // errors name the line

    {
        std::ofstream out(scratch_path(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::vector<host::Variable> vars;
    if (host::read_csv_dictionary(scratch_path(), &vars, &error) && vars.empty())
        std::abort();       // a dictionary always has a variable
    return 0;
}
