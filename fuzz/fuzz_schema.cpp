// Fuzz target: the schema beside a CSV file. Arbitrary JSON text is applied
// to a data set of three variables (numeric, character, numeric); it must
// be accepted or refused with a message, and what it leaves must format.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>


#include "fuzz/scratch_file.h"
#include "host/data/libraries.h"
#include "host/data/schema.h"
#include "host/data/values.h"

namespace {

host::Variable variable(const char *name, int number, bool numeric, int length)
{
    host::Variable v;
    v.name = name;
    v.number = number;
    v.numeric = numeric;
    v.length = length;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &path = write_scratch_file(data, size);
    host::DataSet ds;
    ds.name = "FUZZ";
    ds.vars = {variable("q1", 1, true, 8), variable("city", 2, false, 12), variable("income", 3, true, 8)};
    std::vector<bool> fixed(ds.vars.size(), false);
    std::string error;
    if (!host::apply_schema(path, &ds, &fixed, &error)) {
        if (error.empty())
            std::abort();   // a refusal says why
        return 0;
    }
    host::settle_formats(&ds);
    for (const host::Variable &v : ds.vars) {
        if (v.numeric)
            (void)host::format_number(v.format, 2.5);
        else
            (void)host::format_text(v.format, "Amsterdam", v.length);
    }
    return 0;
}
