// The semantic pass: carries out a derivation's actions in reading order
// and fills the parse result the module reads (module/host_abi.h HOST_PR_*):
// flags, value slots, data set handles, variable lists and the BY list.
//
// Variable lists are resolved against the input data set's dictionary
// while the statements are processed, so an unknown variable or a
// character variable in a numeric-only list is reported with the place it
// was written, like a syntax error.
#ifndef DUALMAP_HOST_PARSER_SEMANTICS_H
#define DUALMAP_HOST_PARSER_SEMANTICS_H

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/data/libraries.h"
#include "host/parser/by_list.h"
#include "host/parser/earley.h"
#include "host/parser/grammar_view.h"
#include "host/parser/scanner.h"

namespace host::parser {

// The memory behind one parse result; the step that parsed owns it.
struct ParseOutput {
    std::vector<unsigned char> result;          // HOST_PR_SIZE bytes
    std::vector<unsigned char> slots;           // slots of HOST_PR_SLOT_SIZE bytes
    std::deque<std::vector<int32_t>> lists;     // variable numbers per list
    std::deque<ByList> by_lists;
    std::vector<std::string> warnings;          // for the log, without "WARNING:"

    // Sizes result and slots (all zero) and links the slot array.
    explicit ParseOutput(int nslots);
    void resize_slots(int nslots);
    unsigned char *slot(int k);
    void set_flag(int k);
};

// Reports an error at a token: (token index, text without position).
using ErrorSink = std::function<void(int, const std::string &)>;

// Carries out `events` (from parse_tokens) on `out`. Data sets are opened
// through `data`. Every problem goes to `error`; returns the number of
// problems. `trace`, when set, receives one line per action.
int run_actions(const GrammarView &g, const std::vector<Token> &tokens,
                const std::vector<Event> &events, DataLibraries &data, ParseOutput *out,
                const ErrorSink &error,
                const std::function<void(const std::string &)> &trace = nullptr);

}  // namespace host::parser

#endif
