// Fuzz target: the CSV reader and the dictionary inferred from a file.
// Arbitrary bytes are read record by record and as a whole file; every
// malformed record must come back as an error naming its line, never as a
// crash, a hang or a record past the end.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>


#include "fuzz/scratch_file.h"
#include "host/data/csv.h"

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

    const std::string &path = write_scratch_file(data, size);
    std::vector<host::Variable> vars;
    if (host::read_csv_dictionary(path, &vars, &error) && vars.empty())
        std::abort();       // a dictionary always has a variable
    return 0;
}
