// Test helper: parse one step's statements with the module's grammar and
// copy the parse result out of the step before the step frees it.
#ifndef DUALMAP_TESTS_PARSER_OUTCOME_H
#define DUALMAP_TESTS_PARSER_OUTCOME_H

#include <array>
#include <bitset>
#include <map>
#include <string>
#include <vector>

#include "host/parser/by_list.h"
#include "tests/support/module_harness.h"

namespace ptest {

struct Slot {
    bool given = false;
    double number = 0;                 // number slots
    std::string keyword;               // keyword slots, 8 characters
    std::string dataset;               // data set slots: the name written
    std::string path;                  // ... and the file behind it
    bool output = false;
    bool has_by = false;               // the data set points to a BY list
    std::map<std::string, std::string> options;
    std::vector<int> list;             // list slots 1..6
    int count = -1;                    // list slots: the count at byte 8
};

struct Outcome {
    int end_code = 0;                  // run_step's answer (-1: returned)
    int parse_error = 0;               // the environment block's indicator
    bool has_result = false;
    std::bitset<40> flags;
    std::array<Slot, 19> slots;
    std::vector<host::parser::ByVariable> by;
    bool by_notsorted = false;
    bool input_has_by = false;         // the input data set points to the BY list
    std::string log;                   // what the parse added to the log
    int errors = 0;                    // "ERROR:" lines among them

    // The flags that are set, in increasing order.
    std::vector<int> flag_list() const;
};

// Parses `statements` as one step of fixture f; env_bytes are set in the
// environment block first (offset -> value), e.g. the SYN switch.
Outcome parse(dmtest::HostFixture &f, const std::string &statements,
              const std::map<int, unsigned char> &env_bytes = {});

// A CSV in WORK: variables id x1 x2 x3 city a b c ab1 ab2 row col
// (numbers 1..12; city is the only character variable).
void write_sample(dmtest::HostFixture &f, const std::string &name = "t");

}  // namespace ptest

#endif
