// Reading a grammar descriptor. The walk starts at the start symbol and
// follows the per-nonterminal runs, checking every number against the
// limits the descriptor states before it is used.
#include "host/parser/grammar_view.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>

#include "module/host_abi.h"

namespace host::parser {

namespace {

// Upper bound on production counts, production numbers and symbol magnitudes read from the
// descriptor; a larger value makes load fail rather than size a vector from it.
constexpr int kMaxSymbols = 4096;  // sanity bound for symbol and table indexes

// Reads the index-th 16-bit entry of a table in native byte order. memcpy lets the table sit at
// any address without an alignment requirement.
int16_t read16(const void *base, long index)
{
    int16_t v;
    std::memcpy(&v, static_cast<const unsigned char *>(base) + index * 2, sizeof v);
    return v;
}

// The descriptor stores raw table pointers at fixed byte offsets; this copies one out without
// needing the offset to be pointer-aligned.
const void *pointer_at(const unsigned char *d, int offset)
{
    const void *p;
    std::memcpy(&p, d + offset, sizeof p);
    return p;
}

}  // namespace

bool GrammarView::load(const unsigned char *d, std::string *error)
{
    // The HOST_GD_* header offsets are byte offsets, so halving them gives the 16-bit entry index
    // that read16 expects.
    first_nt_ = read16(d, HOST_GD_FIRST_NT / 2);
    nterminals_ = read16(d, HOST_GD_NTERMINALS / 2);
    // Terminals are numbered 1..nterminals_ and nonterminals start at first_nt_, so first_nt_ must
    // lie above every terminal number and within kMaxSymbols.
    if (first_nt_ <= nterminals_ || nterminals_ < 27 || first_nt_ > kMaxSymbols) {
        *error = "the grammar descriptor's header is not valid";
        return false;
    }
    const void *prods = pointer_at(d, HOST_GD_PRODUCTIONS);
    const void *offsets = pointer_at(d, HOST_GD_PROD_OFFSET);
    const void *lhs = pointer_at(d, HOST_GD_PROD_LHS);
    const void *parse = pointer_at(d, HOST_GD_PARSE);
    const void *nt_index = pointer_at(d, HOST_GD_NT_INDEX);
    const void *opcodes = pointer_at(d, HOST_GD_OPCODES);
    const void *param_pos = pointer_at(d, HOST_GD_PARAM_POS);
    const void *params = pointer_at(d, HOST_GD_PARAMS);
    const auto *kw_text = static_cast<const unsigned char *>(pointer_at(d, HOST_GD_KW_TEXT));
    const void *kw_offset = pointer_at(d, HOST_GD_KW_OFFSET);
    const void *kw_terminal = pointer_at(d, HOST_GD_KW_TERMINAL);
    const auto *stands = static_cast<const unsigned char *>(pointer_at(d, HOST_GD_STANDS_FOR));
    const auto *describe = static_cast<const unsigned char *>(pointer_at(d, HOST_GD_DESCRIBE));
    const void *first_pos = pointer_at(d, HOST_GD_FIRST_POS);
    const void *first = pointer_at(d, HOST_GD_FIRST);
    // Every table is checked for null before any of them is read, so a missing table fails load
    // without touching the others.
    if (!prods || !offsets || !lhs || !parse || !nt_index || !opcodes || !param_pos || !params ||
        !kw_text || !kw_offset || !kw_terminal || !stands || !describe || !first_pos || !first) {
        *error = "the grammar descriptor lacks a table";
        return false;
    }

    // Terminals and their texts.
    texts_.assign(static_cast<size_t>(nterminals_), std::string());
    alias_.assign(static_cast<size_t>(nterminals_), false);
    stands_for_.assign(static_cast<size_t>(nterminals_), 0);
    // Each keyword-table entry names its own terminal through kw_terminal, so entries need not be
    // in terminal order. If a terminal is listed twice, the later entry's text and flags overwrite
    // the earlier ones, while words_ keeps both.
    for (int i = 0; i < nterminals_; ++i) {
        int t = read16(kw_terminal, i);
        if (t < 1 || t > nterminals_) {
            *error = "the grammar descriptor's keyword table is not valid";
            return false;
        }
        // An entry is length-prefixed: its first byte is the character count and the text follows.
        // For example, a count byte of 4 followed by "DATA" yields "DATA".
        const unsigned char *entry = kw_text + read16(kw_offset, i);
        std::string text(reinterpret_cast<const char *>(entry + 1), entry[0]);
        size_t k = static_cast<size_t>(t - 1);
        // A trailing '$' marks an alias and is removed, so "DATA$" is stored as "DATA" with alias_
        // set. A lone "$" and the end marker's text are left as they are.
        if (text.size() > 1 && text.back() == '$' && t != nterminals_) {
            alias_[k] = true;
            text.pop_back();
        }
        texts_[k] = text;
        // stands_for values come from a byte table indexed by t-1, so they lie in 0..255.
        stands_for_[k] = stands[t - 1];
        // words_ is keyed by the stored text, after any '$' is removed. A keyword and an alias
        // with the same text therefore both come back from words().
        if (keyword(t))
            words_.emplace(text, t);
    }
    // Exactly 256 description bytes are copied; describe() answers 0 for any symbol outside
    // 1..255.
    describe_.assign(describe, describe + 256);

    // Nonterminals reachable from the start symbol, with their productions.
    std::set<int> seen{first_nt_};
    // Depth-first worklist. A nonterminal is queued only when seen first records it, so each one's
    // productions are read once and cycles in the grammar end the walk.
    std::vector<int> todo{first_nt_};
    while (!todo.empty()) {
        int nt = todo.back();
        todo.pop_back();
        // k is the nonterminal's offset from first_nt_; nt_index, lhs and first_pos are all
        // indexed by it.
        int k = nt - first_nt_;
        int run = read16(nt_index, k);
        // A run starts with its production count, followed by that many production numbers. A
        // negative run index counts as zero productions, which is rejected just below.
        int count = run < 0 ? 0 : read16(parse, run);
        if (count < 1 || count > kMaxSymbols) {
            *error = "the grammar descriptor has no productions for a nonterminal";
            return false;
        }
        std::vector<int> &alts = alts_[nt];
        for (int a = 1; a <= count; ++a) {
            int p = read16(parse, run + a);
            // The lhs table gives each production's nonterminal offset. A production listed under
            // nt must carry offset k, so a stray index is caught here.
            if (p < 0 || p > kMaxSymbols || read16(lhs, p) != k) {
                *error = "the grammar descriptor's production index is not valid";
                return false;
            }
            alts.push_back(p);
            // prods_ grows to the highest production number reached. Numbers in between that are
            // never reached keep a default Production with lhs 0 and an empty rhs.
            if (static_cast<size_t>(p) >= prods_.size())
                prods_.resize(static_cast<size_t>(p) + 1);
            Production &prod = prods_[static_cast<size_t>(p)];
            prod.lhs = nt;
            // Symbols are a count-prefixed run: the count is at entry at and the symbols at
            // at+1..at+n. The loop takes them from at+n down to at+1, so the last stored symbol
            // becomes rhs[0].
            int at = read16(offsets, p);
            int n = read16(prods, at);
            prod.rhs.clear();
            for (int s = n; s >= 1; --s) {
                int sym = read16(prods, at + s);
                // Zero is rejected. Positive symbols (terminals and nonterminals) and negative
                // ones (actions) are bounded by magnitude.
                if (sym == 0 || sym > kMaxSymbols || -sym > kMaxSymbols) {
                    *error = "the grammar descriptor has a symbol out of range";
                    return false;
                }
                prod.rhs.push_back(sym);
                if (sym >= first_nt_ && seen.insert(sym).second)
                    todo.push_back(sym);
                // actions_ grows to the largest action number referenced; action n lives at index
                // n-1, as action() expects.
                if (sym < 0 && -sym > static_cast<int>(actions_.size()))
                    actions_.resize(static_cast<size_t>(-sym));
            }
        }
        // The FIRST run is count-prefixed as well. A 0 entry in it stands for the empty string,
        // and any such entry makes the nonterminal nullable.
        int fp = read16(first_pos, k);
        int fn = read16(first, fp);
        bool empty = false;
        for (int f = 1; f <= fn; ++f)
            empty = empty || read16(first, fp + f) == 0;
        nullable_[nt] = empty;
    }

    // Actions used by the productions.
    for (size_t a = 0; a < actions_.size(); ++a) {
        // A negative parameter position means the action has no parameters. Otherwise params holds
        // a count followed by the values.
        actions_[a].opcode = read16(opcodes, static_cast<long>(a));
        int pos = read16(param_pos, static_cast<long>(a));
        if (pos >= 0) {
            int n = read16(params, pos);
            for (int k = 1; k <= n; ++k)
                actions_[a].params.push_back(read16(params, pos + k));
        }
    }
    return true;
}

// An unknown nonterminal gets a function-static empty vector, so the returned reference stays
// valid after the call.
const std::vector<int> &GrammarView::alternatives(int nt) const
{
    static const std::vector<int> none;
    auto it = alts_.find(nt);
    return it == alts_.end() ? none : it->second;
}

// A nonterminal that load never reached reports false.
bool GrammarView::nullable(int nt) const
{
    auto it = nullable_.find(nt);
    return it != nullable_.end() && it->second;
}

bool GrammarView::keyword(int t) const
{
    // Entries 0..18 are token classes; keywords start with a name character.
    if (t <= 19 || t >= nterminals_)
        return false;
    const std::string &s = texts_[static_cast<size_t>(t - 1)];
    // Only terminals from 20 up to just before the end marker are tested, which also keeps the
    // texts_ index in range. An alias counts as well, because its text is stored without the '$'.
    return !s.empty() && (std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_');
}

int GrammarView::punctuation(char c) const
{
    // Linear scan over the same range that keyword uses. The first single-character text equal to
    // c wins, and 0 means no terminal has that text.
    for (int t = 20; t < nterminals_; ++t) {
        const std::string &s = texts_[static_cast<size_t>(t - 1)];
        if (s.size() == 1 && s[0] == c)
            return t;
    }
    return 0;
}

std::vector<int> GrammarView::words(const std::string &upper_word) const
{
    std::vector<int> out;
    // equal_range is an exact, case-sensitive match, so the argument must be in the same case as
    // the stored texts.
    auto range = words_.equal_range(upper_word);
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(it->second);
    return out;
}

int GrammarView::describe(int s) const
{
    // Symbols at or below 0 and at or above 256 have no entry and yield 0.
    return s > 0 && s < static_cast<int>(describe_.size()) ? describe_[static_cast<size_t>(s)] : 0;
}

}  // namespace host::parser
