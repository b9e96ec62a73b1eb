// Recorders and the hand-built parse result for the option processing tests.
#include "tests/options/options_support.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "host/log.h"
#include "host/runtime.h"
#include "syntax/options.h"

namespace opttest {

// The slot area's address is stored inside result_, so readers of the result find the slots
// through it; that address points into this object.
FakeParse::FakeParse()
{
    std::memset(result_, 0, sizeof result_);
    std::memset(slots_, 0, sizeof slots_);
    unsigned char *p = slots_;
    std::memcpy(result_ + HOST_PR_SLOTS, &p, sizeof p);
}

FakeParse &FakeParse::flag(int k)
{
    // Flags are numbered from the high bit of each byte: k = 10 sets byte 1, mask 0x80 >> 2 =
    // 0x20.
    result_[HOST_PR_FLAGS + k / 8] |= static_cast<unsigned char>(0x80 >> (k % 8));
    return *this;
}

FakeParse &FakeParse::number(int slot, double x)
{
    unsigned char *s = slots_ + slot * HOST_PR_SLOT_SIZE;
    s[HOST_SLOT_GIVEN] = 1;
    // memcpy writes the double's bytes whatever the alignment of the slot.
    std::memcpy(s + HOST_SLOT_VALUE, &x, sizeof x);
    return *this;
}

FakeParse &FakeParse::keyword(int slot, const char *text)
{
    unsigned char *s = slots_ + slot * HOST_PR_SLOT_SIZE;
    s[HOST_SLOT_GIVEN] = 1;
    // Keywords are blank-padded to 8 bytes and cut at 8, with no terminator: "ON" becomes "ON" and
    // six blanks.
    std::memset(s + HOST_SLOT_VALUE, ' ', 8);
    std::memcpy(s + HOST_SLOT_VALUE, text, std::min<size_t>(8, std::strlen(text)));
    return *this;
}

FakeParse &FakeParse::handle(int slot, void *h)
{
    unsigned char *s = slots_ + slot * HOST_PR_SLOT_SIZE;
    s[HOST_SLOT_GIVEN] = 1;
    std::memcpy(s + HOST_SLOT_VALUE, &h, sizeof h);
    return *this;
}

FakeParse &FakeParse::list(int slot, std::vector<int32_t> vars)
{
    // The vector is kept in lists_ so the pointer stored in the slot stays valid while this object
    // lives; an empty list stores count 0 and a null pointer.
    lists_[slot] = std::move(vars);
    unsigned char *s = slots_ + slot * HOST_PR_SLOT_SIZE;
    int32_t n = static_cast<int32_t>(lists_[slot].size());
    const int32_t *p = n ? lists_[slot].data() : nullptr;
    s[HOST_SLOT_GIVEN] = 1;
    std::memcpy(s + HOST_SLOT_COUNT, &n, sizeof n);
    std::memcpy(s + HOST_SLOT_LIST, &p, sizeof p);
    return *this;
}

void FakeParse::install() const
{
    const unsigned char *p = result_;
    // The environment keeps the address of result_, so this FakeParse must outlive the step that
    // reads it.
    std::memcpy(dmap_env() + DMAP_ENV_PARSE, &p, sizeof p);
}

std::vector<std::string> Record::message_ids() const
{
    std::vector<std::string> ids;
    for (const Message &m : messages)
        ids.push_back(m.id());
    return ids;
}

Record &record()
{
    // One instance shared by every recorder callback; OptionsHost and run_substep clear it.
    static Record r;
    return r;
}

namespace {

// The conversions each message of the procedure's set takes.
void decode(Message &m, va_list args)
{
    // Only set 344 is decoded; other messages are kept with set and number only. Arguments are
    // taken in the order and types the message passes them.
    if (m.set != 344)
        return;
    switch (m.number) {
    case 13: case 19: case 51: case 52:
        m.texts.push_back(va_arg(args, const char *));
        break;
    case 35:
        m.texts.push_back(va_arg(args, const char *));
        m.texts.push_back(va_arg(args, const char *));
        break;
    case 43: case 50:
        m.ints.push_back(va_arg(args, int));
        m.ints.push_back(va_arg(args, int));
        break;
    case 55: case 56:
        m.reals.push_back(va_arg(args, double));
        break;
    default:
        break;
    }
}

void record_message(int set, int number, va_list args) noexcept
{
    // Exceptions are swallowed so none leaves a noexcept callback called by the host.
    try {
        Message m;
        m.set = set;
        m.number = number;
        va_list copy;
        // A copy so the caller's va_list is left unconsumed.
        va_copy(copy, args);
        decode(m, copy);
        va_end(copy);
        record().messages.push_back(m);
    } catch (...) {
    }
}

void record_trace(const char *format, va_list args) noexcept
{
    try {
        record().traces.push_back(host::format_trace(format, args, 100));
    } catch (...) {
    }
}

void record_listing(void *, int mode) noexcept
{
    try {
        // Listing and switch calls share one vector as text, keeping their relative order.
        record().listing.push_back("listing " + std::to_string(mode));
    } catch (...) {
    }
}

void record_switch(int number, int value) noexcept
{
    try {
        record().listing.push_back("switch " + std::to_string(number) + " " +
                                   std::to_string(value));
    } catch (...) {
    }
}

host::Settings settings_with(const std::string &debug_words)
{
    host::Settings s = dmtest::test_settings();
    s.debug_words = debug_words;
    return s;
}

}  // namespace

OptionsHost::OptionsHost(const std::string &debug_words)
    : fixture_(std::make_unique<dmtest::HostFixture>(settings_with(debug_words)))
{
    host::Session &s = fixture_->session();
    s.register_entry<HOST_MESSAGE>(&record_message);
    s.register_entry<HOST_TRACE>(&record_trace);
    s.register_entry<HOST_LISTING_CONTROL>(&record_listing);
    s.register_entry<HOST_SET_SWITCH>(&record_switch);
    // Cleared after registration so entries from an earlier host do not show.
    record().clear();
}

StepRun run_substep(OptionsHost &host, FakeParse &pr, int (*step)(void), bool kelgraph)
{
    StepRun run;
    host.run([&] {
        COM *com = dmap_com();
        pr.install();
        com->print = !host_pr_flag(pr.result(), NOPRINT);
        com->kelgraph = kelgraph;
        // Earlier steps run first: for dmapp3, dmapp2 runs before it; for any other step, dmapp2
        // then dmapp3; dmapp2 runs alone.
        if (step != &dmapp2) {
            dmapp2();
            if (step != &dmapp3)
                dmapp3();
        }
        // Cleared so only the messages of the step under test are returned.
        record().clear();
        run.rc = step();
        // COM is copied inside the run, after the step.
        run.com = *com;
    });
    run.rec = record();
    return run;
}

}  // namespace opttest
