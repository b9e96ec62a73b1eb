// The Earley recogniser, the derivation it yields and the wording of what
// was expected when a statement does not parse.
//
// Items are (production, dot, origin) with the dot always moved past
// actions, so an action never blocks a prediction or a completion. Nullable
// nonterminals are advanced over at prediction (Aycock and Horspool), which
// keeps completion within one set correct. The grammars are small and the
// statements short, so sets are plain vectors with a hash index.
#include "host/parser/earley.h"
#include "host/text.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_set>

#include "module/host_abi.h"

namespace host::parser {

namespace {

struct Item {
    int prod;
    int dot;
    int origin;
};

uint64_t key(const Item &it)
{
    // Packs an item into one key for the set's hash index: prod from bit 40 up, dot in bits 32 to
    // 39, origin in the low 32 bits. For example, (3, 2, 5) gives 3<<40 | 2<<32 | 5. Keys stay
    // distinct while dot is below 256.
    return (static_cast<uint64_t>(it.prod) << 40) | (static_cast<uint64_t>(it.dot) << 32) |
           static_cast<uint32_t>(it.origin);
}

// A phrase of an expectation and where it sorts in the list.
struct Phrase {
    // Lower ranks come first in the message, and equal ranks keep the order they were added in.
    int rank;
    std::string text;
};

std::string join(const std::vector<Phrase> &phrases)
{
    // Joins with commas and a final "or": "a name", "';'", "'OUT'" gives "a name, ';' or 'OUT'".
    // One phrase stands alone, and none gives an empty string.
    std::string out;
    for (size_t k = 0; k < phrases.size(); ++k) {
        if (k > 0)
            out += k + 1 == phrases.size() ? " or " : ", ";
        out += phrases[k].text;
    }
    return out;
}

// Walks the grammar from given positions and collects phrases for what may come next, expanding
// nonterminals that have no description code.
class Describer {
public:
    explicit Describer(const GrammarView &g) : g_(g) {}

    // Describes what may come at (prod, dot): the symbol there and, while
    // the symbols can be empty, the ones after it.
    void sequence(int prod, int dot)
    {
        const std::vector<int> &rhs = g_.production(prod).rhs;
        // Actions are skipped. The walk goes past a symbol only when it is a nullable nonterminal;
        // any other symbol must come before whatever follows it.
        for (int d = dot; d < static_cast<int>(rhs.size()); ++d) {
            int s = rhs[static_cast<size_t>(d)];
            if (s < 0)
                continue;
            symbol(s, range_before(prod, d));
            if (g_.is_terminal(s) || !g_.nullable(s))
                break;
        }
    }

    std::vector<Phrase> result()
    {
        // Ranks are 0 for ranges and described nonterminals, 1 for token classes, 2 for keywords,
        // 3 for other literal text, 4 for the statement end and 5 for the end of the statements.
        std::stable_sort(out_.begin(), out_.end(),
                         [](const Phrase &a, const Phrase &b) { return a.rank < b.rank; });
        return out_;
    }

private:
    const Action *range_before(int prod, int d) const
    {
        const std::vector<int> &rhs = g_.production(prod).rhs;
        // Only the actions directly before d are searched, and the first grammar symbol met going
        // back ends the search. So a range applies only to the symbol right after it.
        for (int k = d - 1; k >= 0 && rhs[static_cast<size_t>(k)] < 0; --k) {
            const Action &a = g_.action(-rhs[static_cast<size_t>(k)]);
            if (a.opcode == HOST_OP_RANGE && a.params.size() == 2)
                return &a;
        }
        return nullptr;
    }

    void add(int rank, const std::string &text)
    {
        // Several items can expect the same symbol, so a duplicate text is dropped and its first
        // rank is kept.
        for (const Phrase &p : out_) {
            if (p.text == text)
                return;
        }
        out_.push_back({rank, text});
    }

    void symbol(int s, const Action *range)
    {
        // A two-parameter range replaces the symbol's own wording. kInteger with 1 and 32767 gives
        // "an integer from 1 to 32767", and with 5 and 5 gives "the integer 5". Any other symbol
        // is worded as a number.
        if (range) {
            int lo = range->params[0], hi = range->params[1];
            if (s == kInteger)
                add(0, lo == hi ? "the integer " + std::to_string(lo)
                                : "an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
            else
                add(0, "a number from " + std::to_string(lo) + " to " + std::to_string(hi));
            return;
        }
        if (g_.is_nonterminal(s)) {
            static const char *const codes[] = {"", "a statement", "an option", "a variable name",
                                                "a data set name", "a number"};
            int code = g_.describe(s);
            // Codes 1 through HOST_DESC_NUMBER index codes[]. Any other code means the nonterminal
            // is described by what its alternatives start with.
            if (code > 0 && code <= HOST_DESC_NUMBER) {
                add(0, codes[code]);
                return;
            }
            // Each nonterminal is expanded at most once per Describer, which ends the walk on
            // recursive rules.
            if (!visited_.insert(s).second)
                return;
            for (int p : g_.alternatives(s))
                sequence(p, 0);
            return;
        }
        static const char *const classes[] = {
            "", "';'", "a name", "a quoted string", "an integer", "a number", "a two-level name",
            "a format name", "a date constant", "a time constant", "a datetime constant",
            "a missing value", "a name literal", "a catalogue name", "a data set name"};
        // Terminal numbers below the size of classes[] are token classes and index it directly.
        // Keywords are listed under their own spelling, and aliases are left out.
        if (s == g_.end_marker())
            add(5, "the end of the statements");
        else if (s == kEndStatement)
            add(4, classes[s]);
        else if (s < static_cast<int>(sizeof classes / sizeof classes[0]))
            add(1, classes[s]);
        else if (g_.keyword(s) && !g_.alias(s))
            add(2, "'" + g_.text(s) + "'");
        else if (!g_.keyword(s) && s > 19)
            add(3, "'" + g_.text(s) + "'");
    }

    const GrammarView &g_;
    std::set<int> visited_;
    std::vector<Phrase> out_;
};

// Holds one item set per position (tokens.size() + 1 of them), each with a hash index, plus the
// terminals each token matched and the parenthesis pairs. recognise fills these, and derivation
// reads them only after recognise has succeeded.
class Earley {
public:
    Earley(const GrammarView &g, const std::vector<Token> &tokens,
           const std::function<void(const std::string &)> &trace)
        : g_(g), tokens_(tokens), trace_(trace), chart_(tokens.size() + 1),
          index_(tokens.size() + 1), matched_(tokens.size()),
          open_of_(tokens.size(), -1), close_of_(tokens.size(), -1)
    {
        lparen_ = g.punctuation('(');
        rparen_ = g.punctuation(')');
        match_parentheses();
    }

    bool recognise(SyntaxError *error);
    bool derivation(std::vector<Event> *events);

private:
    int normalize(int prod, int dot) const
    {
        const std::vector<int> &rhs = g_.production(prod).rhs;
        // Negative rhs entries are actions. Moving the dot past them means every item either waits
        // on a grammar symbol or is complete.
        while (dot < static_cast<int>(rhs.size()) && rhs[static_cast<size_t>(dot)] < 0)
            ++dot;
        return dot;
    }
    int next_symbol(const Item &it) const
    {
        const std::vector<int> &rhs = g_.production(it.prod).rhs;
        // 0 stands for a complete item, and callers test it as the end of the production.
        return it.dot < static_cast<int>(rhs.size()) ? rhs[static_cast<size_t>(it.dot)] : 0;
    }
    Item advance(const Item &it) const { return {it.prod, normalize(it.prod, it.dot + 1), it.origin}; }
    void add(size_t set, const Item &it)
    {
        if (index_[set].insert(key(it)).second)
            chart_[set].push_back(it);
    }
    bool has(size_t set, const Item &it) const { return index_[set].count(key(it)) != 0; }
    bool completed(int nt, int from, int to) const;
    bool passes_options(int prod, int dot) const;
    void match_parentheses();
    void close(size_t i);
    std::vector<int> match(size_t i) const;
    std::string expected_at(size_t i) const;
    struct Piece {
        int symbol, index, from, to;
    };
    int completed_production(int nt, int from, int to) const;
    bool split(int prod, int from, int to, std::vector<Piece> *pieces) const;

    const GrammarView &g_;
    const std::vector<Token> &tokens_;
    const std::function<void(const std::string &)> &trace_;
    std::vector<std::vector<Item>> chart_;
    std::vector<std::unordered_set<uint64_t>> index_;
    std::vector<std::vector<int>> matched_;   // terminals each token matched
    std::vector<int> open_of_, close_of_;     // matching parentheses
    int lparen_ = 0, rparen_ = 0;
};

// Pairs each '(' with its ')' using a stack. The stack is cleared at each statement end, so pairs
// never cross statements. Unpaired tokens keep -1.
void Earley::match_parentheses()
{
    std::vector<size_t> open;
    for (size_t k = 0; k < tokens_.size(); ++k) {
        const Token &t = tokens_[k];
        if (t.cls == kEndStatement) {
            open.clear();
        } else if (t.cls == kPunctuation && t.text == "(") {
            open.push_back(k);
        } else if (t.cls == kPunctuation && t.text == ")" && !open.empty()) {
            close_of_[open.back()] = static_cast<int>(k);
            open_of_[k] = static_cast<int>(open.back());
            open.pop_back();
        }
    }
}

// Whether the dot of (prod, dot) stands at the ')' of a data set option
// list, whose contents the parser passes over.
bool Earley::passes_options(int prod, int dot) const
{
    const std::vector<int> &rhs = g_.production(prod).rhs;
    // Matches the pattern DSOPTIONS action, '(', ')' with the dot at ')', that is, an item that
    // has just taken '(' and is waiting for its partner.
    if (dot < 2 || dot >= static_cast<int>(rhs.size()))
        return false;
    int before = rhs[static_cast<size_t>(dot - 2)];
    return rhs[static_cast<size_t>(dot)] == rparen_ && rhs[static_cast<size_t>(dot - 1)] == lparen_ &&
           before < 0 && g_.action(-before).opcode == HOST_OP_DSOPTIONS;
}

bool Earley::completed(int nt, int from, int to) const
{
    for (int p : g_.alternatives(nt)) {
        if (has(static_cast<size_t>(to), {p, static_cast<int>(g_.production(p).rhs.size()), from}))
            return true;
    }
    return false;
}

void Earley::close(size_t i)
{
    // The loop is indexed because add appends to chart_[i] while it is walked, and the new items
    // must be closed too.
    for (size_t k = 0; k < chart_[i].size(); ++k) {
        Item it = chart_[i][k];
        int s = next_symbol(it);
        // Completion moves every item in the origin set that waits on this production's left side
        // past that symbol, into set i.
        if (s == 0) {
            int lhs = g_.production(it.prod).lhs;
            const size_t origin = static_cast<size_t>(it.origin);
            for (size_t m = 0; m < chart_[origin].size(); ++m) {
                Item parent = chart_[origin][m];
                if (next_symbol(parent) == lhs)
                    add(i, advance(parent));
            }
        } else if (g_.is_nonterminal(s)) {
            // Prediction starts each alternative of s here. For a nullable s, the waiting item
            // also moves past it at once, so empty completions are not missed when the origin set
            // is the one being built.
            for (int p : g_.alternatives(s))
                add(i, {p, normalize(p, 0), static_cast<int>(i)});
            if (g_.nullable(s))
                add(i, advance(it));
        }
    }
}

// The terminals token i stands for, given what set i expects: a word is a
// keyword when one of its keywords (or one of theirs by alias) is expected.
std::vector<int> Earley::match(size_t i) const
{
    const Token &t = tokens_[i];
    switch (t.cls) {
    case kName: {
        // Only keywords that some item in set i is waiting for are candidates, so other keywords
        // do not reserve the word.
        std::set<int> expected;
        for (const Item &it : chart_[i]) {
            int s = next_symbol(it);
            if (g_.is_terminal(s) && g_.keyword(s))
                expected.insert(s);
        }
        std::string word = upper(t.text);
        std::vector<int> spelled = g_.words(word);
        std::vector<int> out;
        // A word may stand for several expected keywords, directly or through an alias, and each
        // is kept as a terminal. With none, it is a plain name.
        for (int x : expected) {
            for (int w : spelled) {
                if (w == x || (g_.alias(w) && g_.stands_for(w) == x)) {
                    out.push_back(x);
                    break;
                }
            }
        }
        if (out.empty())
            out.push_back(kName);
        return out;
    }
    case kPunctuation: {
        int p = g_.punctuation(t.text[0]);
        // Unknown punctuation matches nothing, so no item advances and the parse stops at this
        // token.
        return p ? std::vector<int>{p} : std::vector<int>{};
    }
    case kEndOfInput:
        return {g_.end_marker()};
    default:
        return {t.cls};
    }
}

std::string Earley::expected_at(size_t i) const
{
    Describer d(g_);
    for (const Item &it : chart_[i]) {
        const std::vector<int> &rhs = g_.production(it.prod).rhs;
        // Only the start item and items whose dot has passed a grammar symbol are described.
        // Predicted items are skipped because the item that predicted them already describes their
        // nonterminal.
        bool kernel = it.prod == 0 && it.origin == 0;
        for (int k = 0; k < it.dot && !kernel; ++k)
            kernel = rhs[static_cast<size_t>(k)] > 0;
        if (kernel)
            d.sequence(it.prod, it.dot);
    }
    return join(d.result());
}

bool Earley::recognise(SyntaxError *error)
{
    add(0, {0, normalize(0, 0), 0});
    // last_alive ends as the last set that had items. Its token is the one no item could take, and
    // the error points at it.
    size_t last_alive = 0;
    size_t pending = 0;  // furthest set that a passed-over option list reaches
    for (size_t i = 0; i < tokens_.size(); ++i) {
        // An empty set is not yet a failure while a passed-over option list still reaches a later
        // set.
        if (chart_[i].empty()) {
            if (pending > i)
                continue;
            break;
        }
        last_alive = i;
        close(i);
        matched_[i] = match(i);
        if (trace_) {
            std::string names;
            for (int x : matched_[i])
                names += (names.empty() ? "" : " ") + g_.text(x);
            trace_("line " + std::to_string(tokens_[i].line) + ", column " +
                   std::to_string(tokens_[i].column) + ": '" + tokens_[i].text + "' as " + names);
        }
        for (size_t k = 0; k < chart_[i].size(); ++k) {
            Item it = chart_[i][k];
            int s = next_symbol(it);
            if (std::find(matched_[i].begin(), matched_[i].end(), s) != matched_[i].end())
                add(i + 1, advance(it));
            // At an option list's ')', the item is copied unchanged into the set of the ')' that
            // matches the '(' at token i - 1, so the tokens between are never parsed. For example,
            // with '(' at 3 and ')' at 7, the item in set 4 goes to set 7. An empty "()" needs no
            // jump.
            if (passes_options(it.prod, it.dot) && i > 0 && close_of_[i - 1] > static_cast<int>(i)) {
                size_t to = static_cast<size_t>(close_of_[i - 1]);
                add(to, it);
                pending = std::max(pending, to);
            }
        }
    }
    // Set n is never closed, so the completed start item must arrive there directly by scanning
    // the last token.
    size_t n = tokens_.size();
    if (has(n, {0, static_cast<int>(g_.production(0).rhs.size()), 0}))
        return true;
    error->token = static_cast<int>(last_alive);
    error->message = expected_message(expected_at(last_alive), tokens_, static_cast<int>(last_alive));
    return false;
}

// The completed production of nt that spans [from, to), or -1.
int Earley::completed_production(int nt, int from, int to) const
{
    // Alternatives are tried in grammar order and the first completed one wins, which picks one
    // derivation when several exist.
    for (int p : g_.alternatives(nt)) {
        if (has(static_cast<size_t>(to), {p, static_cast<int>(g_.production(p).rhs.size()), from}))
            return p;
    }
    return -1;
}

// Splits the span [from, to) of a completed production over its symbols,
// right to left; *pieces holds them in that order.
bool Earley::split(int prod, int from, int to, std::vector<Piece> *pieces) const
{
    const std::vector<int> &rhs = g_.production(prod).rhs;
    // e is the right end still to be covered. Each symbol, taken from the right, must end at e and
    // moves e back to where it starts.
    int e = to;
    for (int idx = static_cast<int>(rhs.size()) - 1; idx >= 0; --idx) {
        int s = rhs[static_cast<size_t>(idx)];
        if (s < 0) {
            pieces->push_back({s, idx, e, e});
            continue;
        }
        if (g_.is_terminal(s)) {
            int m = e - 1;
            // The token before e must have matched s, and an item with its dot at s and the same
            // origin must sit in that token's set.
            if (m < from || !has(static_cast<size_t>(m), {prod, idx, from}))
                return false;
            const std::vector<int> &mt = matched_[static_cast<size_t>(m)];
            if (std::find(mt.begin(), mt.end(), s) == mt.end())
                return false;
            pieces->push_back({s, idx, m, e});
            // After an option list's ')', e jumps to just after its '('. The '(' is then checked
            // next, and the tokens inside belong to no piece.
            e = passes_options(prod, idx) ? open_of_[static_cast<size_t>(m)] + 1 : m;
            continue;
        }
        // The first symbol of the production must start where it starts.
        bool first = true;
        for (int k = 0; k < idx && first; ++k)
            first = rhs[static_cast<size_t>(k)] < 0;
        bool found = false;
        // Split points are tried from e down, so a nullable s first gets the empty span, and a
        // first symbol must start at from. The first point found is kept and is never revisited.
        for (int m = first ? from : e; m >= from && !found; --m) {
            if (has(static_cast<size_t>(m), {prod, idx, from}) && completed(s, m, e)) {
                pieces->push_back({s, idx, m, e});
                e = m;
                found = true;
            }
        }
        if (!found)
            return false;
    }
    return e == from;
}

// Emits the derivation of production 0 over all tokens in reading order.
// Lists are recursive in the grammar, so the tree is as deep as a list is
// long: the walk keeps its own stack rather than the machine's.
bool Earley::derivation(std::vector<Event> *events)
{
    struct Frame {
        int prod;
        std::vector<Piece> pieces;  // right to left; emitted from the back
    };
    // Each frame holds a production and its pieces not yet emitted; popping from the back gives
    // them left to right.
    std::vector<Frame> stack(1);
    stack[0].prod = 0;
    if (!split(0, 0, static_cast<int>(tokens_.size()), &stack[0].pieces))
        return false;
    while (!stack.empty()) {
        // top is a reference into stack and is not used after push_back, which may move the
        // frames.
        Frame &top = stack.back();
        if (top.pieces.empty()) {
            stack.pop_back();
            continue;
        }
        const Piece piece = top.pieces.back();
        top.pieces.pop_back();
        if (piece.symbol < 0) {
            Event ev;
            ev.action = -piece.symbol;
            ev.production = top.prod;
            ev.index = piece.index;
            events->push_back(ev);
        } else if (g_.is_terminal(piece.symbol)) {
            Event ev;
            ev.token = piece.from;
            ev.terminal = piece.symbol;
            events->push_back(ev);
        } else {
            Frame child;
            child.prod = completed_production(piece.symbol, piece.from, piece.to);
            // A nonterminal piece becomes a child frame over its span. Any failure ends the whole
            // rebuild with false.
            if (child.prod < 0 || !split(child.prod, piece.from, piece.to, &child.pieces))
                return false;
            stack.push_back(std::move(child));
        }
    }
    return true;
}

}  // namespace

std::string describe_after(const GrammarView &g, int production, int index)
{
    Describer d(g);
    // index + 1 starts after the action itself, and sequence skips any further actions.
    d.sequence(production, index + 1);
    return join(d.result());
}

std::string expected_message(const std::string &expected, const std::vector<Token> &tokens, int at)
{
    std::string out = "expected " + expected;
    if (at > 0) {
        // The previous token, and when it is punctuation such as '=' or
        // '(', the tokens back to the word it follows: 'DIMENS=', 'PLOTS=('.
        int from = at - 1;
        auto joins = [&](int k) {
            const Token &t = tokens[static_cast<size_t>(k)];
            return t.cls == kPunctuation && t.text != ")";
        };
        // Walks back over up to three joining tokens, never past a statement end. With PLOTS = ( x
        // and at on x, from goes to 2, 1, 0, giving "PLOTS=(".
        while (from > 0 && at - from < 4 && joins(from) &&
               tokens[static_cast<size_t>(from - 1)].cls != kEndStatement)
            --from;
        std::string context;
        for (int k = from; k < at; ++k)
            context += tokens[static_cast<size_t>(k)].text;
        out += " after '" + context + "'";
    }
    const Token &t = tokens[static_cast<size_t>(at)];
    out += t.cls == kEndOfInput ? ", found the end of the statements" : ", found '" + t.text + "'";
    return out;
}

bool parse_tokens(const GrammarView &g, const std::vector<Token> &tokens, std::vector<Event> *events,
                  SyntaxError *error, const std::function<void(const std::string &)> &trace)
{
    Earley parser(g, tokens, trace);
    if (!parser.recognise(error))
        return false;
    events->clear();
    if (!parser.derivation(events)) {
        // Recognition succeeded but no derivation could be rebuilt, so the error points at the
        // last token, the end of input.
        error->token = static_cast<int>(tokens.size()) - 1;
        error->message = "the statements parsed but no derivation could be rebuilt";
        return false;
    }
    return true;
}

}  // namespace host::parser
