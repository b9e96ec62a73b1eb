/*
 * Prints the grammar's production, nonterminal and action counts, asserting nothing.
 */
#include <gtest/gtest.h>
#include "syntax/grammar.h"
TEST(Scratch, Counts) { std::cout << dmap_grammar_productions() << " " << dmap_grammar_nonterminals() << " " << dmap_grammar_actions() << "\n"; }
