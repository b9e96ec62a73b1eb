// The generic statement parser: an Earley recogniser over any grammar a
// descriptor gives, followed by the extraction of one derivation as the
// ordered list of actions and tokens that the semantic pass carries out.
//
// A word is a keyword where the grammar expects that keyword (or one of
// its aliases) and a name everywhere else. Parenthesised data set options
// that follow a HOST_OP_DSOPTIONS action are passed over whole: the
// grammar sees only the parentheses and the semantic pass reads the
// tokens between them.
#ifndef DUALMAP_HOST_PARSER_EARLEY_H
#define DUALMAP_HOST_PARSER_EARLEY_H

#include <functional>
#include <string>
#include <vector>

#include "host/parser/grammar_view.h"
#include "host/parser/scanner.h"

namespace host::parser {

// One step of the derivation, in reading order: an action (action > 0) or
// a token matched as a terminal.
struct Event {
    int action = 0;
    int token = -1;
    int terminal = 0;
    int production = -1;  // for actions: where the action stands
    int index = -1;
};

struct SyntaxError {
    int token = 0;          // index of the offending token
    std::string message;    // "expected ... after '...', found '...'"
};

// Parses tokens (ending with kEndOfInput) with grammar g. On success fills
// *events and returns true; otherwise fills *error and returns false.
// `trace`, when set, receives one line per token matched.
bool parse_tokens(const GrammarView &g, const std::vector<Token> &tokens,
                  std::vector<Event> *events, SyntaxError *error,
                  const std::function<void(const std::string &)> &trace = nullptr);

// What the grammar expects right after the action at (production, index),
// as a phrase such as "an integer from 1 to 32767".
std::string describe_after(const GrammarView &g, int production, int index);

// The parse error text for token `at`: "expected X after 'Y', found 'Z'".
std::string expected_message(const std::string &expected, const std::vector<Token> &tokens,
                             int at);

}  // namespace host::parser

#endif
