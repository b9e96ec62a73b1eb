// Fuzz target: the CSV loader the command uses, the dictionary with a
// schema beside the file (typed columns) and every row read through the
// data source. The input is a schema, a 0x1E byte and the CSV file (no
// 0x1E: the CSV file alone). Whatever the bytes, a data set either opens
// with a dictionary its rows keep to, or gives an error naming it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/data/libraries.h"
#include "host/data/reader.h"
#include "host/log.h"
#include "host/runtime.h"

#include "fuzz/scratch_file.h"

namespace {

const std::string &work_dir()
{
    static const std::string dir = [] {
        const std::string name = scratch_folder("datasets");
        return name;
    }();
    return dir;
}

void write(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;   // long files only repeat what short ones reach
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const size_t split = bytes.find('\x1e');
    const std::string schema = work_dir() + "/z.schema.json";
    if (split == std::string::npos) {
        std::remove(schema.c_str());
        write(work_dir() + "/z.csv", bytes);
    } else {
        write(schema, bytes.substr(0, split));
        write(work_dir() + "/z.csv", bytes.substr(split + 1));
    }

    host::Settings settings;
    settings.work_dir = work_dir();
    host::Session session(settings);
    session.log().capture(true);
    host::DataLibraries libraries(work_dir(), {});
    std::string error;
    host::DataSet *ds = libraries.open_input("z", false, &error);
    if (!ds) {
        if (error.rfind("data set z cannot be read: ", 0) != 0)
            std::abort();   // errors name the data set
        return 0;
    }
    if (ds->vars.empty())
        std::abort();       // a dictionary always has a variable
    std::unique_ptr<host::RowSource> source = host::open_csv_source(*ds, &error);
    if (!source)
        return 0;
    host::Row row;
    int rc;
    size_t rows = 0;
    while ((rc = source->next(&row, &error)) == 1) {
        if (++rows > size + 1 || row.text.size() != ds->vars.size() || row.num.size() != ds->vars.size())
            std::abort();   // the reader does not advance, or a row breaks its dictionary
        for (size_t k = 0; k < ds->vars.size(); ++k) {
            const host::Variable &v = ds->vars[k];
            if (!v.numeric && row.text[k].size() > static_cast<size_t>(v.length))
                std::abort();   // a value longer than its variable
        }
    }
    if (rc == -1 && error.rfind("file ", 0) != 0)
        std::abort();       // errors name the file
    return 0;
}
