// A grammar as the host parser uses it, read from a module's grammar
// descriptor (module/host_abi.h HOST_GD_*, described in syntax/grammar.h).
//
// Only what is reachable from the start symbol is read, so the descriptor
// needs no counts: the per-nonterminal runs say which productions exist.
// Right-hand sides are kept in reading order with actions as negative
// numbers, as the descriptor has them.
#ifndef DUALMAP_HOST_PARSER_GRAMMAR_VIEW_H
#define DUALMAP_HOST_PARSER_GRAMMAR_VIEW_H

#include <map>
#include <string>
#include <vector>

namespace host::parser {

struct Production {
    int lhs = 0;           // nonterminal number
    std::vector<int> rhs;  // reading order; -n is action n
};

struct Action {
    int opcode = 0;
    std::vector<int> params;
};

class GrammarView {
public:
    // Reads the descriptor. False with *error when it is malformed.
    bool load(const unsigned char *descriptor, std::string *error);

    int first_nonterminal() const { return first_nt_; }
    int end_marker() const { return nterminals_; }          // "$$$"
    bool is_terminal(int s) const { return s > 0 && s < first_nt_; }
    bool is_nonterminal(int s) const { return s >= first_nt_; }

    const Production &production(int p) const { return prods_.at(static_cast<size_t>(p)); }
    // The productions of nonterminal nt, in the descriptor's order.
    const std::vector<int> &alternatives(int nt) const;
    bool nullable(int nt) const;
    const Action &action(int n) const { return actions_.at(static_cast<size_t>(n - 1)); }
    int nactions() const { return static_cast<int>(actions_.size()); }

    // Text of terminal t without a trailing "$"; whether it is an alias.
    const std::string &text(int t) const { return texts_.at(static_cast<size_t>(t - 1)); }
    bool alias(int t) const { return alias_.at(static_cast<size_t>(t - 1)); }
    // True for keyword and alias terminals (words a name can collide with).
    bool keyword(int t) const;
    // The terminal t stands for (its keyword when t is an alias).
    int stands_for(int t) const { return stands_for_.at(static_cast<size_t>(t - 1)); }
    // Terminal of a punctuation character, or 0.
    int punctuation(char c) const;
    // Keyword and alias terminals whose text is `upper_word`.
    std::vector<int> words(const std::string &upper_word) const;
    // The description code of symbol s (0 if none).
    int describe(int s) const;

private:
    int first_nt_ = 0;
    int nterminals_ = 0;
    std::vector<Production> prods_;          // indexed by production number
    std::map<int, std::vector<int>> alts_;   // nonterminal -> productions
    std::map<int, bool> nullable_;
    std::vector<Action> actions_;
    std::vector<std::string> texts_;
    std::vector<bool> alias_;
    std::vector<int> stands_for_;
    std::vector<int> describe_;
    std::multimap<std::string, int> words_;
};

}  // namespace host::parser

#endif
