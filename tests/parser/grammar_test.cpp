// The grammar descriptor and its tables as the module builds them, and the
// run-ending failures of building and binding.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "module/com.h"
#include "module/host_abi.h"
#include "syntax/grammar.h"
#include "tests/parser/outcome.h"

namespace {

// Reads the index-th 16-bit value from base. index counts values, not bytes, so index 3 reads
// bytes 6 and 7. memcpy lets the table be read at any alignment.
int16_t at16(const void *base, long index)
{
    int16_t v;
    std::memcpy(&v, static_cast<const unsigned char *>(base) + index * 2, sizeof v);
    return v;
}

// Reads a pointer stored at a byte offset of the descriptor copy, through memcpy so the offset
// need not be aligned for a pointer.
const void *ptr_at(const unsigned char *d, int offset)
{
    const void *p;
    std::memcpy(&p, d + offset, sizeof p);
    return p;
}

// A copy of the descriptor block, taken inside a step.
std::vector<unsigned char> built_descriptor(dmtest::HostFixture &f)
{
    std::vector<unsigned char> copy;
    // Only the HOST_GD_SIZE bytes of the block itself are copied. The tests below follow the
    // pointers held in that copy after run_step has returned.
    f.run_step([&] {
        auto *d = static_cast<unsigned char *>(dmap_grammar_build());
        copy.assign(d, d + HOST_GD_SIZE);
    });
    return copy;
}

TEST(Grammar, DescriptorHeader)
{
    dmtest::HostFixture f;
    std::vector<unsigned char> d = built_descriptor(f);
    ASSERT_EQ(d.size(), static_cast<size_t>(HOST_GD_SIZE));
    // The keys are byte offsets of 16-bit header fields and the values are their expected
    // contents. Each key is even and is halved into an at16 index, so offset 6 is index 3.
    const std::map<int, int> values = {{0, 1},     {2, 149},   {4, 148}, {6, 1073},
                                       {128, 127}, {130, 63},  {132, 96}, {192, 19}};
    for (const auto &v : values)
        EXPECT_EQ(at16(d.data(), v.first / 2), v.second) << "offset " << v.first;
    std::set<int> pointer_offsets;
    // Offsets 8 through 120 in steps of 8 are 15 pointer fields, and each one must be non-null.
    for (int off = 8; off <= 120; off += 8) {
        EXPECT_NE(ptr_at(d.data(), off), nullptr) << "offset " << off;
        pointer_offsets.insert(off);
    }
    EXPECT_EQ(pointer_offsets.size(), 15u);
    // Everything else is zero, the routine handles and context included.
    for (int k = 0; k < HOST_GD_SIZE; ++k) {
        // A header field spans two bytes, so byte k belongs to one when k or k - 1 is a listed
        // offset; offset 130 covers bytes 130 and 131.
        bool header = values.count(k) || values.count(k - 1);
        // Bytes 8 to 127 hold the 15 eight-byte pointers, 8 + 15 * 8 = 128, and are skipped
        // whatever their contents.
        bool pointer = k >= 8 && k < 128;
        if (!header && !pointer) {
            EXPECT_EQ(d[static_cast<size_t>(k)], 0) << "byte " << k;
        }
    }
}

TEST(Grammar, KeywordTable)
{
    dmtest::HostFixture f;
    std::vector<unsigned char> d = built_descriptor(f);
    const auto *text = static_cast<const unsigned char *>(ptr_at(d.data(), HOST_GD_KW_TEXT));
    const void *offsets = ptr_at(d.data(), HOST_GD_KW_OFFSET);
    const void *terminals = ptr_at(d.data(), HOST_GD_KW_TERMINAL);
    const auto *stands = static_cast<const unsigned char *>(ptr_at(d.data(), HOST_GD_STANDS_FOR));
    std::vector<std::string> entries;
    int at = 0;
    // Keyword texts are stored back to back as length-prefixed strings: text[at] is the length and
    // the characters follow it. An entry of 5 characters at offset 0 therefore puts the next entry
    // at offset 6. The offset table must hold each entry's start, and the terminal table must
    // number entry i as terminal i + 1.
    for (int i = 0; i < 148; ++i) {
        EXPECT_EQ(at16(offsets, i), at) << i;
        EXPECT_EQ(at16(terminals, i), i + 1) << i;
        entries.emplace_back(reinterpret_cast<const char *>(text + at + 1), text[at]);
        at += text[at] + 1;
    }
    // The 148 length bytes together with the keyword characters come to 926 bytes.
    EXPECT_EQ(at, 926);
    EXPECT_EQ(entries[0], "ENDJB");
    EXPECT_EQ(entries[10], "MISSING");
    EXPECT_EQ(entries[18], "RESERVED5");
    EXPECT_EQ(entries[19], "(");
    EXPECT_EQ(entries[25], "=");
    EXPECT_EQ(entries[26], "DUALMAP");
    EXPECT_EQ(entries[147], "$$$");

    // Every alias stands for the keyword written in front of it.
    const std::map<std::string, std::string> aliases = {
        {"VARS", "VAR"}, {"VARIABLES", "VAR"}, {"VARIABLE", "VAR"}, {"TABLE", "TABLES"},
        {"TABEL", "TABLES"}, {"TABELS", "TABLES"}, {"TAB", "TABLES"}, {"SUPVAR", "SUPPLEMENTARY"},
        {"SUPPLEMENTAL", "SUPPLEMENTARY"}, {"SUP", "SUPPLEMENTARY"}, {"SUPVARS", "SUPPLEMENTARY"},
        {"VARSUP", "SUPPLEMENTARY"}, {"WEI", "WEIGHT"}, {"WEIGHTS", "WEIGHT"}, {"DAT", "DATA"},
        {"OUT", "OUTC"}, {"MIN", "MININERTIA"}, {"NVAR", "NVARS"}, {"NVA", "NVARS"},
        {"SIN", "SINGULAR"}, {"NOP", "NOPRINT"}, {"SHO", "SHORT"}, {"OBS", "OBSERVED"},
        {"CEL", "CELLCHI2"}, {"EXP", "EXPECTED"}, {"DEV", "DEVIATION"}, {"NOROWS", "NOROW"},
        {"NOR", "NOROW"}, {"NOCOLS", "NOCOLUMN"}, {"NOCOL", "NOCOLUMN"}, {"NOC", "NOCOLUMN"},
        {"NOCOLUMNS", "NOCOLUMN"}, {"SOU", "SOURCE"}, {"PRI", "PRINT"}, {"DIM", "DIMENS"},
        {"ROWS", "ROW"}, {"COLUMNS", "COLUMN"}, {"COL", "COLUMN"}, {"COLS", "COLUMN"},
        {"PRO", "PROFILE"}, {"CRO", "CROSS"}, {"MIS", "MISSING"}, {"FRE", "FREQOUT"},
        {"BIN", "BINARY"}, {"BEN", "BENZECRI"}, {"GRE", "GREENACRE"}, {"UNA", "UNADJUSTED"},
        {"PLOT", "PLOTS"}, {"PLO", "PLOTS"}, {"FLI", "FLIP"}, {"BOT", "BOTH"}, {"NON", "NONE"},
        {"PERCENTS", "PERCENT"}, {"PER", "PERCENT"}, {"FREQS", "FREQ"}};
    int keywords = 0, alias_count = 0;
    // Entries 26 through 146 are the 121 words checked here. A word ending in '$' is an alias:
    // stands[i] is the 1-based terminal of the keyword it stands for, so entry stands[i] - 1 must
    // be the keyword the map gives. Every other word must stand for itself, terminal i + 1.
    for (int i = 26; i < 147; ++i) {
        const std::string &e = entries[static_cast<size_t>(i)];
        if (e.back() == '$') {
            ++alias_count;
            std::string word = e.substr(0, e.size() - 1);
            auto it = aliases.find(word);
            ASSERT_NE(it, aliases.end()) << word;
            EXPECT_EQ(entries[static_cast<size_t>(stands[i] - 1)], it->second) << word;
        } else {
            ++keywords;
            EXPECT_EQ(stands[i], i + 1) << e;
        }
    }
    // Every alias found must be in the map, so equal counts mean no alias of the map is left
    // unlisted, unless another one is listed twice.
    EXPECT_EQ(alias_count, static_cast<int>(aliases.size()));
    // 147 - 26 = 121, so this requires every entry in the range to have been counted as either a
    // keyword or an alias.
    EXPECT_EQ(keywords + alias_count, 121);
}

TEST(Grammar, ProductionsAndRuns)
{
    dmtest::HostFixture f;
    std::vector<unsigned char> d = built_descriptor(f);
    const void *prods = ptr_at(d.data(), HOST_GD_PRODUCTIONS);
    const void *offsets = ptr_at(d.data(), HOST_GD_PROD_OFFSET);
    const void *lhs = ptr_at(d.data(), HOST_GD_PROD_LHS);
    const void *parse = ptr_at(d.data(), HOST_GD_PARSE);
    const void *nt_index = ptr_at(d.data(), HOST_GD_NT_INDEX);
    // The numbers of productions and nonterminals must fit the upper bounds checked just below.
    int nprods = dmap_grammar_productions();
    int nnts = dmap_grammar_nonterminals();
    ASSERT_GT(nprods, 0);
    ASSERT_LE(nprods, 272);
    ASSERT_LE(nnts, 96);

    // Production 0: goal -> program "$$$", stored reversed.
    EXPECT_EQ(at16(offsets, 0), 0);
    EXPECT_EQ(at16(lhs, 0), 0);
    // A production is stored as its symbol count followed by its symbols, so production 0 takes
    // three values: the count 2, then 148 and 150.
    EXPECT_EQ(at16(prods, 0), 2);
    EXPECT_EQ(at16(prods, 1), 148);
    EXPECT_EQ(at16(prods, 2), 150);

    // Productions are contiguous, symbols are in range, and the runs list
    // every production once under its own left side.
    int at = 0;
    // Counts how many runs list each production; every count must end at exactly 1.
    std::vector<int> listed(static_cast<size_t>(nprods), 0);
    for (int p = 0; p < nprods; ++p) {
        EXPECT_EQ(at16(offsets, p), at) << p;
        int n = at16(prods, at);
        for (int k = 1; k <= n; ++k) {
            int s = at16(prods, at + k);
            // A positive symbol must be below 149 + nnts, and a negative one names action -s,
            // which may be at most dmap_grammar_actions().
            EXPECT_TRUE((s >= 1 && s < 149 + nnts) || (s < 0 && -s <= dmap_grammar_actions())) << p;
        }
        at += n + 1;
    }
    // The total is each production's length plus one for its count, and it must fit in 704 values.
    EXPECT_LE(at, 704);
    // nt_index gives the start of each nonterminal's run in the parse table. A run is a count
    // followed by production numbers, and every production it lists must have that nonterminal as
    // its left side.
    for (int nt = 0; nt < nnts; ++nt) {
        int run = at16(nt_index, nt);
        int count = at16(parse, run);
        EXPECT_GT(count, 0) << nt;
        for (int k = 1; k <= count; ++k) {
            int p = at16(parse, run + k);
            ASSERT_LT(p, nprods);
            EXPECT_EQ(at16(lhs, p), nt);
            ++listed[static_cast<size_t>(p)];
        }
    }
    for (int p = 0; p < nprods; ++p)
        EXPECT_EQ(listed[static_cast<size_t>(p)], 1) << p;
}

TEST(Grammar, ActionsCarryTheOpcodesAndParameters)
{
    dmtest::HostFixture f;
    std::vector<unsigned char> d = built_descriptor(f);
    const void *opcodes = ptr_at(d.data(), HOST_GD_OPCODES);
    const void *pos = ptr_at(d.data(), HOST_GD_PARAM_POS);
    const void *params = ptr_at(d.data(), HOST_GD_PARAMS);
    // A multiset keeps duplicates, so the count check below can require each expected action to
    // occur exactly once rather than at least once.
    std::multiset<std::vector<int>> actions;  // opcode followed by parameters
    for (int a = 0; a < dmap_grammar_actions(); ++a) {
        std::vector<int> v{at16(opcodes, a)};
        int p = at16(pos, a);
        // A negative parameter position means the action has no parameters and is only its opcode,
        // as in {1} and {4}.
        if (p >= 0) {
            for (int k = 1; k <= at16(params, p); ++k)
                v.push_back(at16(params, p + k));
        }
        // The check also holds for actions without parameters, whose position is negative.
        EXPECT_LE(p, 176);
        actions.insert(v);
    }
    const std::vector<std::vector<int>> expected = {
        {1}, {3, 18}, {4}, {18, 7, 1, 1, 2, 2, 3, 0},
        {17, 7, 1, 1, 2, 2, 3, 0}, {17, 9, 2, 0, 2, 2, 4, 0}, {17, 10, 2, 0, 2, 2, 4, 0},
        {20, 0, 1}, {20, 1, 32767}, {20, 2, 2},
        {6, 8, 1}, {6, 11, 2}, {6, 12, 1}, {6, 13, 2}, {6, 14, 2}, {6, 15, 2}, {6, 16, 2},
        {6, 17, 1}, {6, 18, 1},
        {8, 0, 3}, {8, 1, 1}, {8, 2, 1}, {8, 3, 3}, {8, 4, 3}, {8, 5, 3}, {8, 6, 3},
        {10, 1}, {10, 2}, {10, 3}, {10, 4}, {10, 5}, {10, 6}, {10, 7}, {10, 8}, {10, 9},
        {29, 0}, {29, 1}, {29, 2}, {29, 3}};
    // Each expected action must occur exactly once. Actions absent from this list, and those
    // checked by the flag loop below, are not otherwise constrained.
    for (const auto &e : expected)
        EXPECT_EQ(actions.count(e), 1u) << "opcode " << e[0] << " first parameter " << (e.size() > 1 ? e[1] : -1);
    // Each of these flags must be set by exactly one action, the opcode 5 with that flag as its
    // only parameter; these are the flags the option tests expect.
    for (int flag : {5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                     29, 30, 31, 32, 33, 34, 35})
        EXPECT_EQ(actions.count({5, flag}), 1u) << "flag " << flag;
}

TEST(Grammar, StatementFirstSet)
{
    dmtest::HostFixture f;
    std::vector<unsigned char> d = built_descriptor(f);
    const auto *describe = static_cast<const unsigned char *>(ptr_at(d.data(), HOST_GD_DESCRIBE));
    const void *first_pos = ptr_at(d.data(), HOST_GD_FIRST_POS);
    const void *first = ptr_at(d.data(), HOST_GD_FIRST);
    int statement = 0;
    // Nonterminal symbols start at 149. If several carry HOST_DESC_STATEMENT, the last one is
    // kept, and 0 means none was found.
    for (int s = 149; s < 149 + dmap_grammar_nonterminals(); ++s) {
        if (describe[s] == HOST_DESC_STATEMENT)
            statement = s;
    }
    ASSERT_NE(statement, 0);
    // The first-set positions are indexed by nonterminal minus 149. A run is a count followed by
    // terminal numbers.
    int run = at16(first_pos, statement - 149);
    std::set<int> got;
    for (int k = 1; k <= at16(first, run); ++k)
        got.insert(at16(first, run + k));
    // VAR, TABLES, SUPPLEMENTARY, WEIGHT, ID, BY: never empty.
    EXPECT_EQ(got, (std::set<int>{28, 32, 37, 43, 46, 47}));
}

// A bind routine that returns null for every request, whatever its arguments.
void *refuse_binding(int, int, void *, void *) { return nullptr; }

TEST(Grammar, FailedBindingEndsTheRunWith1012)
{
    dmtest::HostFixture f;
    // With this routine registered, binding fails during the parse. The step must end with code
    // 1012 before dmap_grammar_parse returns, which is why parsed stays false.
    f.session().register_entry<HOST_BIND_ROUTINE>(&refuse_binding);
    bool parsed = false;
    int code = f.run_step(
        [&] {
            dmap_grammar_parse(dmap_grammar_build(), nullptr);
            parsed = true;
        },
        "DUALMAP;");
    EXPECT_EQ(code, 1012);
    EXPECT_FALSE(parsed);
}

// Holds the allocator's first entry as it was before the test, so refuse_descriptor can pass every
// other request on to it.
host_fn g_real_alloc = nullptr;
void *refuse_descriptor(size_t size, int flags)
{
    // Only a request of exactly HOST_GD_SIZE bytes with flags 0x2004 is refused; any other size or
    // flags goes to the original entry.
    if (size == HOST_GD_SIZE && flags == 0x2004)
        return nullptr;
    return reinterpret_cast<host_alloc_fn>(g_real_alloc)(size, flags);
}

TEST(Grammar, NoMemoryForTheDescriptorEndsTheRunWith1016)
{
    dmtest::HostFixture f;
    host_allocator *a = f.session().context()->alloc1;
    g_real_alloc = a->entry[0];
    a->entry[0] = host_alloc_entry(&refuse_descriptor);
    bool built = false;
    int code = f.run_step([&] {
        dmap_grammar_build();
        built = true;
    });
    // Putting the original entry back after the step sends later allocations through this
    // allocator to the real routine again.
    a->entry[0] = g_real_alloc;
    EXPECT_EQ(code, 1016);
    EXPECT_FALSE(built);
}

TEST(Grammar, ADescriptorWithoutATableIsRefused)
{
    dmtest::HostFixture f;
    int16_t failed = 0;
    const unsigned char *result = nullptr;
    f.run_step(
        [&] {
            auto *d = static_cast<unsigned char *>(dmap_grammar_build());
            // HOST_GD_FIRST is a byte offset into the block, so this nulls the first-set table
            // pointer. The parse must then set the error indicator, leave no result and log
            // exactly one line.
            std::memset(d + HOST_GD_FIRST, 0, sizeof(void *));
            dmap_grammar_parse(d, nullptr);
            std::memcpy(&failed, dmap_env() + DMAP_ENV_PARSE_ERROR, sizeof failed);
            std::memcpy(&result, dmap_env() + DMAP_ENV_PARSE, sizeof result);
        },
        "DUALMAP;");
    EXPECT_NE(failed, 0);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(f.log(), "ERROR: the procedure's grammar cannot be used: the grammar descriptor lacks a table.\n");
}

TEST(Grammar, ParsingTwiceWithOneDescriptorGivesTheSameResult)
{
    dmtest::HostFixture f;
    ptest::write_sample(f);
    std::vector<int> first, second;
    f.run_step(
        [&] {
            void *d = dmap_grammar_build();
            // One descriptor is parsed twice in the same step. Each time, the list in result slot
            // 4 is copied out: TABLES b a gives {7, 6}, in the order written, not sorted.
            for (std::vector<int> *out : {&first, &second}) {
                dmap_grammar_parse(d, nullptr);
                const unsigned char *pr;
                std::memcpy(&pr, dmap_env() + DMAP_ENV_PARSE, sizeof pr);
                const unsigned char *s = host_pr_slot(pr, 4);
                int32_t n;
                const int32_t *list;
                std::memcpy(&n, s + HOST_SLOT_COUNT, sizeof n);
                std::memcpy(&list, s + HOST_SLOT_LIST, sizeof list);
                out->assign(list, list + n);
            }
        },
        "DUALMAP DATA=t; TABLES b a;");
    EXPECT_EQ(first, (std::vector<int>{7, 6}));
    EXPECT_EQ(second, first);
}

}  // namespace
