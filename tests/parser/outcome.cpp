// Parsing a step in a test and copying out what the parse result holds.
#include "tests/parser/outcome.h"

#include <cstring>

#include "host/data/libraries.h"
#include "module/com.h"
#include "module/host_abi.h"
#include "syntax/grammar.h"

namespace ptest {

namespace {

// Counts each occurrence of "ERROR:" anywhere in the text, not only at line starts, by restarting
// the search one past each hit; an empty log gives 0.
int count_errors(const std::string &log)
{
    int n = 0;
    for (size_t at = log.find("ERROR:"); at != std::string::npos; at = log.find("ERROR:", at + 1))
        ++n;
    return n;
}

// The slot index alone picks how a slot is read: 0..6 are count-and-list slots (0 holds the BY
// list), 7, 9 and 10 point to data sets, 8, 12, 17 and 18 hold doubles, and every other index
// holds an 8-byte keyword; slots that are not given keep the Slot defaults.
void copy_result(const unsigned char *pr, Outcome *o)
{
    for (int k = 0; k < 40; ++k)
        o->flags[static_cast<size_t>(k)] = host_pr_flag(pr, k) != 0;
    for (int k = 0; k < 19; ++k) {
        const unsigned char *s = host_pr_slot(pr, k);
        Slot &out = o->slots[static_cast<size_t>(k)];
        out.given = s[HOST_SLOT_GIVEN] != 0;
        if (!out.given)
            continue;
        if (k <= 6) {
            int32_t count;
            void *ptr;
            // The fields sit at byte offsets in a raw block, so memcpy is used instead of casting
            // the pointer to the field type.
            std::memcpy(&count, s + HOST_SLOT_COUNT, sizeof count);
            std::memcpy(&ptr, s + HOST_SLOT_LIST, sizeof ptr);
            out.count = count;
            // input_has_by compares pointers, not contents: it is true only when slot 7's data set
            // holds this very BY list object.
            if (k == 0 && ptr) {
                const auto *by = static_cast<const host::parser::ByList *>(ptr);
                o->by = by->vars;
                o->by_notsorted = by->notsorted;
                void *input;
                std::memcpy(&input, host_pr_slot(pr, 7) + HOST_SLOT_VALUE, sizeof input);
                o->input_has_by = input && static_cast<const host::DataSet *>(input)->by == by;
            } else if (ptr) {
                // Copies exactly count int32 entries, so the list length always equals the count
                // read from the slot.
                const auto *list = static_cast<const int32_t *>(ptr);
                out.list.assign(list, list + count);
            }
        } else if (k == 7 || k == 9 || k == 10) {
            void *h;
            std::memcpy(&h, s + HOST_SLOT_VALUE, sizeof h);
            const auto *ds = static_cast<const host::DataSet *>(h);
            if (ds) {
                out.dataset = ds->name;
                out.path = ds->path;
                out.output = ds->output;
                out.has_by = ds->by != nullptr;
                out.options = ds->options;
            }
        } else if (k == 8 || k == 12 || k == 17 || k == 18) {
            std::memcpy(&out.number, s + HOST_SLOT_VALUE, sizeof out.number);
        } else {
            // Takes all 8 bytes as they stand, including any padding, without trimming.
            out.keyword.assign(reinterpret_cast<const char *>(s + HOST_SLOT_VALUE), 8);
        }
    }
}

}  // namespace

std::vector<int> Outcome::flag_list() const
{
    std::vector<int> out;
    for (int k = 0; k < 40; ++k) {
        if (flags[static_cast<size_t>(k)])
            out.push_back(k);
    }
    return out;
}

// The log size is recorded before the step so that o.log holds only what this step added;
// env_bytes are written into the environment block before the grammar is built and run, and the
// parse error indicator is read as an int16.
Outcome parse(dmtest::HostFixture &f, const std::string &statements,
              const std::map<int, unsigned char> &env_bytes)
{
    Outcome o;
    size_t before = f.log().size();
    o.end_code = f.run_step(
        [&] {
            unsigned char *env = dmap_env();
            for (const auto &b : env_bytes)
                env[b.first] = b.second;
            void *descriptor = dmap_grammar_build();
            dmap_grammar_parse(descriptor, nullptr);
            int16_t failed;
            std::memcpy(&failed, env + DMAP_ENV_PARSE_ERROR, sizeof failed);
            o.parse_error = failed;
            const unsigned char *pr;
            std::memcpy(&pr, env + DMAP_ENV_PARSE, sizeof pr);
            // A null parse pointer leaves has_result false and every slot and flag at its default.
            if (pr) {
                o.has_result = true;
                copy_result(pr, &o);
            }
        },
        statements);
    o.log = f.log().substr(before);
    o.errors = count_errors(o.log);
    return o;
}

// Writes two records, so the variables are numbered 1..12 in header order, with city as number 5.
void write_sample(dmtest::HostFixture &f, const std::string &name)
{
    f.write_work_file(name + ".csv",
                      "id,x1,x2,x3,city,a,b,c,ab1,ab2,row,col\n"
                      "1,1,2,3,Paris,4,5,6,7,8,9,10\n"
                      "2,2,3,4,Rome,5,6,7,8,9,10,11\n");
}

}  // namespace ptest
