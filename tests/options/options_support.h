// Test support for option processing: a parse result built by hand (so the
// sub-steps can be driven without the grammar), and recorders for the
// messages, traces and listing switches the steps send to the host.
#ifndef DUALMAP_TESTS_OPTIONS_SUPPORT_H
#define DUALMAP_TESTS_OPTIONS_SUPPORT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "module/com.h"
#include "module/host_abi.h"
#include "tests/support/module_harness.h"

namespace opttest {

// Flags and slots of the parse result, named as the statements write them.
enum Flag {
    NOPRINT = 5, SHORT = 6, OBSERVED = 7, RP = 8, CP = 9, CELLCHI2 = 10,
    EXPECTED = 11, DEVIATION = 12, ALL = 16, NOROW = 17, NOCOLUMN = 18,
    MISSING = 19, FREQOUT = 20, MCA = 21, NFORM = 22, BINARY = 23,
    NOROW_DATA = 24, NOROW_PRINT = 25, NOCOL_DATA = 26, NOCOL_PRINT = 27,
    SOURCE = 28, BENZECRI = 29, GREENACRE = 30, UNADJUSTED = 31, FLIP = 32,
    PLOTS = 33, PLOTS_ALL = 34, PLOTS_NONE = 35
};
enum Slot {
    S_BY = 0, S_VAR = 1, S_WEIGHT = 2, S_SUPP = 3, S_TABLES1 = 4, S_TABLES2 = 5,
    S_ID = 6, S_DATA = 7, S_SINGULAR = 8, S_OUTC = 9, S_OUTF = 10, S_PRINT = 11,
    S_DIMENS = 12, S_ROW = 13, S_COLUMN = 14, S_PROFILE = 15, S_CROSS = 16,
    S_MININERTIA = 17, S_NVARS = 18
};

// A parse result laid out as the host parser leaves it: flags at 40, the
// slot array pointer at 80. It points into itself, so it is never copied.
class FakeParse {
public:
    FakeParse();
    FakeParse(const FakeParse &) = delete;
    FakeParse &operator=(const FakeParse &) = delete;

    FakeParse &flag(int k);
    FakeParse &number(int slot, double x);
    FakeParse &keyword(int slot, const char *text);   // blank-padded to 8
    FakeParse &handle(int slot, void *h);
    FakeParse &list(int slot, std::vector<int32_t> vars);

    const int32_t *list_data(int slot) const { return lists_[slot].data(); }
    unsigned char *result() { return result_; }

    // Puts the result's address at offset 0 of the environment block.
    void install() const;

private:
    alignas(8) unsigned char result_[HOST_PR_SIZE];
    alignas(8) unsigned char slots_[HOST_PR_NSLOTS * HOST_PR_SLOT_SIZE];
    std::vector<int32_t> lists_[HOST_PR_NSLOTS];
};

// One message as the module issued it, with its arguments decoded by the
// conversions the message takes.
struct Message {
    int set = 0;
    int number = 0;
    std::vector<std::string> texts;
    std::vector<int> ints;
    std::vector<double> reals;
    std::string id() const { return std::to_string(set) + "-" + std::to_string(number); }
};

// Everything recorded since the last clear().
struct Record {
    std::vector<Message> messages;
    std::vector<std::string> traces;
    std::vector<std::string> listing;   // "listing -1", "switch 28 1", ...
    void clear() { *this = Record(); }
    std::vector<std::string> message_ids() const;
};

Record &record();

// A host session whose message, trace and listing entries record into
// record(). debug_words sets the host's debug word list.
class OptionsHost {
public:
    explicit OptionsHost(const std::string &debug_words = "");
    dmtest::HostFixture &fixture() { return *fixture_; }
    // Runs body as a procedure step; returns the end code (-1: returned).
    int run(const std::function<void()> &body) { return fixture_->run_step(body); }

private:
    std::unique_ptr<dmtest::HostFixture> fixture_;
};

// What one sub-step did: its code, the state record after it and what it
// sent to the host.
struct StepRun {
    int rc = -1;
    COM com{};
    Record rec;
};

// Runs `step` on the parse result as option processing would: COM.print as
// dmapp1 leaves it (no NOPRINT flag), COM.kelgraph as the manager answered,
// and the sub-steps before `step` (dmapp2, dmapp3) already run. Only what
// `step` itself sends to the host is recorded.
StepRun run_substep(OptionsHost &host, FakeParse &pr, int (*step)(void), bool kelgraph = true);

// The 8-character field as a std::string.
inline std::string field8(const char *code) { return std::string(code, 8); }

}  // namespace opttest

#endif
