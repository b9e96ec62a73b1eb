// The semantic pass over a derivation. Actions that store or check a value
// stand before it, so each such action leaves a "pending" note that the
// next token consumes; list elements and data set names collect the tokens
// up to the next action.
#include "host/parser/semantics.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <memory>

#include "host/parser/variables.h"
#include "host/text.h"
#include "module/host_abi.h"

namespace host::parser {

// result is a zeroed buffer of HOST_PR_SIZE bytes; the slots follow through resize_slots.
ParseOutput::ParseOutput(int nslots) : result(HOST_PR_SIZE, 0)
{
    resize_slots(nslots);
}

void ParseOutput::resize_slots(int nslots)
{
    // Reassigning zeroes every slot and may move the buffer, so the new address is written back
    // into result at HOST_PR_SLOTS. Slot contents stored before a resize are lost.
    slots.assign(static_cast<size_t>(nslots) * HOST_PR_SLOT_SIZE, 0);
    unsigned char *p = slots.data();
    std::memcpy(result.data() + HOST_PR_SLOTS, &p, sizeof p);
}

unsigned char *ParseOutput::slot(int k)
{
    // Callers in this file check k with slot_ok before using the record.
    return slots.data() + static_cast<size_t>(k) * HOST_PR_SLOT_SIZE;
}

void ParseOutput::set_flag(int k)
{
    // Flags are packed most significant bit first: k=0 sets 0x80 of the first flag byte, and k=9
    // sets 0x40 of the second.
    result[static_cast<size_t>(HOST_PR_FLAGS + k / 8)] |= static_cast<unsigned char>(0x80 >> (k % 8));
}

namespace {

// The text of tokens [from, to) with one blank where the source had space.
std::string slice_text(const std::vector<Token> &tokens, int from, int to)
{
    std::string out;
    for (int k = from; k < to; ++k) {
        const Token &t = tokens[static_cast<size_t>(k)];
        // A blank is inserted only where the source had a gap between two tokens. For a source
        // "a(b  c", the result is "a(b c".
        if (k > from && t.begin > tokens[static_cast<size_t>(k - 1)].end)
            out += ' ';
        out += t.text;
    }
    return out;
}

class Pass {
public:
    Pass(const GrammarView &g, const std::vector<Token> &tokens, DataLibraries &data,
         ParseOutput *out, const ErrorSink &error, const std::function<void(const std::string &)> &trace)
        : g_(g), tokens_(tokens), data_(data), out_(out), error_(error), trace_(trace) {}

    void run(const std::vector<Event> &events);
    int problems() const { return problems_; }

private:
    void fail(int token, const std::string &text)
    {
        ++problems_;
        error_(token, text);
    }
    void action(const Event &ev);
    void token(const Event &ev);
    void finish_element();
    void finish_list();
    void warn_var_overlaps();
    void open_dataset(int slot, const std::vector<int> &v);
    void default_input(int slot, const std::vector<int> &v);
    bool dataset_options(DataSet *ds);
    // The slot must fit entirely within the slot buffer as it is sized now, which HOST_OP_SLOTS
    // can change.
    bool slot_ok(int slot) const { return slot >= 0 && static_cast<size_t>(slot + 1) * HOST_PR_SLOT_SIZE <= out_->slots.size(); }

    const GrammarView &g_;
    const std::vector<Token> &tokens_;
    DataLibraries &data_;
    ParseOutput *out_;
    const ErrorSink &error_;
    const std::function<void(const std::string &)> &trace_;
    int problems_ = 0;

    std::string statement_;        // keyword of the statement being read
    bool want_statement_ = false;
    // value_slot_ is -1 when no value is pending. Otherwise the next token is stored there, as a
    // number or as a keyword according to value_kind_.
    int value_slot_ = -1, value_kind_ = 0;
    // Points into the events vector passed to run, so it is only used while run is walking that
    // vector.
    const Event *range_ = nullptr; // a range check waiting for its number
    // The variable list being built.
    int list_slot_ = -1, list_kind_ = 0;
    // Points at the newest entry of out_->lists while a list is open, and is null otherwise.
    std::vector<int32_t> *list_ = nullptr;
    ByList *by_ = nullptr;
    bool by_desc_ = false, by_notsorted_ = false;
    // The element being read: its form (HOST_ELEM_*, or 0 for a BY name).
    bool in_element_ = false;
    int element_form_ = 0;
    std::vector<int> element_tokens_;
    // The data set name being read.
    bool in_dsname_ = false;
    std::vector<int> ds_tokens_;
    int ds_open_ = -1, ds_close_ = -1;
    bool ds_options_ = false;
    int statement_token_ = 0;
    DataSet *input_ = nullptr;
    // Built on first use and rebuilt by finish_element whenever input_ differs from the data set
    // it was built on.
    std::unique_ptr<VariableIndex> index_;  // of input_, made on first use
    bool input_failed_ = false;
    // The variables each statement listed (by its keyword), for the
    // checks across statements.
    std::map<std::string, std::vector<int>> listed_;
    // The texts of the element refusals reported so far.
    std::set<std::string> refused_elements_;
};

void Pass::run(const std::vector<Event> &events)
{
    for (const Event &ev : events) {
        // Events with a positive action number are actions; every other event carries a token.
        if (ev.action > 0)
            action(ev);
        else
            token(ev);
    }
    // Closing the open element and list after the last event matters because no later action will
    // do it.
    finish_element();
    finish_list();
    warn_var_overlaps();
}

// VAR _NUMERIC_ easily takes in the ID, the weight or a BY variable, which
// would then be analysed as a column of counts without a word.
void Pass::warn_var_overlaps()
{
    // The check needs both a VAR list and an input data set. Variable numbers are 1-based indexes
    // into input_->vars.
    auto var = listed_.find("VAR");
    if (var == listed_.end() || !input_)
        return;
    for (const char *role : {"ID", "WEIGHT", "BY"}) {
        auto other = listed_.find(role);
        if (other == listed_.end())
            continue;
        for (int number : other->second) {
            if (std::find(var->second.begin(), var->second.end(), number) == var->second.end())
                continue;
            const std::string &name = input_->vars[static_cast<size_t>(number - 1)].name;
            out_->warnings.push_back("the VAR list takes in " + name + ", which is also the " + role +
                                     " variable, so it is analysed as a column of counts as well; leave it out "
                                     "of the VAR list");
        }
    }
}

void Pass::token(const Event &ev)
{
    const Token &t = tokens_[static_cast<size_t>(ev.token)];
    // The checks run in this order on purpose, because one token may end several pending notes at
    // once: the statement keyword, a data set name, a range check, a stored value and an element.
    if (want_statement_) {
        // stands_for maps an alias to its keyword, so statement_ always holds the keyword's text.
        statement_ = g_.text(g_.stands_for(ev.terminal));
        statement_token_ = ev.token;
        want_statement_ = false;
    }
    if (in_dsname_) {
        // Parentheses are tracked only after HOST_OP_DSOPTIONS, and each one overwrites the last
        // position seen. Every other token, option tokens included, is added to ds_tokens_, though
        // open_dataset uses only the first.
        if (ds_options_ && t.cls == kPunctuation && t.text == "(")
            ds_open_ = ev.token;
        else if (ds_options_ && t.cls == kPunctuation && t.text == ")")
            ds_close_ = ev.token;
        else
            ds_tokens_.push_back(ev.token);
    }
    if (range_) {
        const Action &a = g_.action(range_->action);
        // params[0] and params[1] are inclusive bounds. A token that carries no number is checked
        // as 0.
        if (t.number < a.params[0] || t.number > a.params[1])
            fail(ev.token, expected_message(describe_after(g_, range_->production, range_->index),
                                            tokens_, ev.token));
        range_ = nullptr;
    }
    if (value_slot_ >= 0) {
        unsigned char *s = out_->slot(value_slot_);
        s[HOST_SLOT_GIVEN] = 1;
        if (value_kind_ == HOST_KIND_NUMBER) {
            std::memcpy(s + HOST_SLOT_VALUE, &t.number, sizeof t.number);
        } else {
            // The keyword the word stands for, blank-padded to 8.
            std::string kw = g_.text(ev.terminal).substr(0, 8);
            std::memset(s + HOST_SLOT_VALUE, ' ', 8);
            std::memcpy(s + HOST_SLOT_VALUE, kw.data(), kw.size());
        }
        value_slot_ = -1;
    }
    if (in_element_)
        element_tokens_.push_back(ev.token);
}

void Pass::action(const Event &ev)
{
    const Action &a = g_.action(ev.action);
    const std::vector<int> &p = a.params;
    if (trace_) {
        std::string line = "action " + std::to_string(ev.action) + " opcode " + std::to_string(a.opcode);
        for (int v : p)
            line += " " + std::to_string(v);
        trace_(line);
    }
    // Any action ends the element being read, so an element covers exactly the tokens between two
    // actions.
    finish_element();
    switch (a.opcode) {
    case HOST_OP_PROC_BEGIN:
    case HOST_OP_STMT_BEGIN:
        want_statement_ = true;
        break;
    case HOST_OP_SLOTS:
        // p[0] is the highest slot index. The buffer is resized only when its size differs,
        // because resizing zeroes any slots already filled.
        if (!p.empty() && static_cast<size_t>(p[0] + 1) * HOST_PR_SLOT_SIZE != out_->slots.size())
            out_->resize_slots(p[0] + 1);
        break;
    case HOST_OP_PROC_END:
        // the options were stored as they came; the default input came first
        break;
    case HOST_OP_FLAG:
        // Flag numbers outside 0..39 are ignored.
        if (!p.empty() && p[0] >= 0 && p[0] < 40)
            out_->set_flag(p[0]);
        break;
    case HOST_OP_VALUE:
        if (p.size() == 2 && slot_ok(p[0])) {
            value_slot_ = p[0];
            value_kind_ = p[1];
        }
        break;
    case HOST_OP_LIST:
        // Opening a list closes the previous one first. The slot is marked as given even if no
        // variable is found for it later.
        finish_list();
        if (p.size() == 2 && slot_ok(p[0])) {
            list_slot_ = p[0];
            list_kind_ = p[1];
            out_->lists.emplace_back();
            list_ = &out_->lists.back();
            out_->slot(list_slot_)[HOST_SLOT_GIVEN] = 1;
        }
        break;
    case HOST_OP_DSNAME:
        in_dsname_ = true;
        ds_tokens_.clear();
        ds_open_ = ds_close_ = -1;
        ds_options_ = false;
        break;
    case HOST_OP_DSOPTIONS:
        ds_options_ = true;
        break;
    case HOST_OP_ELEMENT:
        in_element_ = true;
        element_form_ = p.empty() ? HOST_ELEM_NAME : p[0];
        element_tokens_.clear();
        break;
    case HOST_OP_DATASET:
        in_dsname_ = false;
        // Data set actions need exactly seven parameters: p[0] is the slot and p[1]==1 selects an
        // input.
        if (p.size() == 7 && slot_ok(p[0]))
            open_dataset(p[0], p);
        break;
    case HOST_OP_DEFAULT_DATA:
        if (p.size() == 7 && slot_ok(p[0]))
            default_input(p[0], p);
        break;
    case HOST_OP_RANGE:
        if (p.size() == 2)
            range_ = &ev;
        break;
    case HOST_OP_BY:
        // BY actions are ignored unless a list is open. A ByList is created on the first BY action
        // of that list.
        if (!list_)
            break;
        if (!by_) {
            out_->by_lists.emplace_back();
            by_ = &out_->by_lists.back();
        }
        // 1 starts a BY name element (form 0); 2 marks the next variable descending; 3 marks the
        // next variable and the whole BY list as notsorted.
        if (!p.empty() && p[0] == 1) {
            in_element_ = true;
            element_form_ = 0;
            element_tokens_.clear();
        } else if (!p.empty() && p[0] == 2) {
            by_desc_ = true;
        } else if (!p.empty() && p[0] == 3) {
            by_notsorted_ = true;
            by_->notsorted = true;
        }
        break;
    case HOST_OP_STMT_END:
        finish_list();
        break;
    default:
        break;
    }
}

// Resolves the element just read and appends its variables to the list.
void Pass::finish_element()
{
    if (!in_element_)
        return;
    in_element_ = false;
    if (element_tokens_.empty() || !list_)
        return;
    // Without an input, only the first element of the program reports it; later elements fail
    // silently through input_failed_.
    if (!input_) {
        // No input data set: its failure was reported where DATA= stood.
        if (!input_failed_)
            fail(element_tokens_.front(), "no input data set to find variables in");
        input_failed_ = true;
        return;
    }
    std::vector<const Token *> toks;
    for (int k : element_tokens_)
        toks.push_back(&tokens_[static_cast<size_t>(k)]);
    std::vector<int> found;
    std::string why;
    int form = element_form_ == 0 ? HOST_ELEM_NAME : element_form_;
    if (!index_ || &index_->data() != input_)
        index_ = std::make_unique<VariableIndex>(*input_);
    if (!resolve_element(*index_, form, toks, &found, &why)) {
        // a name missing from the data is named once, where it first stands
        if (refused_elements_.insert(why).second)
            fail(element_tokens_.front(), why);
        else
            ++problems_;
        return;
    }
    for (int number : found) {
        const Variable &v = input_->vars[static_cast<size_t>(number - 1)];
        // A character variable in a numeric list is refused. The hint names the offending cell
        // only when the data reader recorded a line for it.
        if (list_kind_ == HOST_KIND_NUMBER && !v.numeric) {
            std::string hint;
            if (v.text_line > 0)
                hint = " (its column of numbers holds the text '" + v.text_cell + "' on line " +
                       std::to_string(v.text_line) + " of " + input_->path +
                       "; if that text means a missing value, run with --na '" + v.text_cell + "')";
            fail(element_tokens_.front(), "variable '" + v.name + "' is character, but " + statement_ +
                                              " accepts numeric variables only" + hint);
            continue;
        }
        listed_[statement_].push_back(number);
        // The descending and notsorted marks go to the first variable of this element and are then
        // cleared. An element that resolves to several variables marks only the first one.
        if (element_form_ == 0 && by_) {
            by_->vars.push_back({number, by_desc_, by_notsorted_});
            by_desc_ = by_notsorted_ = false;
        }
        list_->push_back(number);
    }
}

// Writes the finished list's count and pointer into its slot.
void Pass::finish_list()
{
    if (!list_)
        return;
    unsigned char *s = out_->slot(list_slot_);
    // For a BY list the slot gets the BY entry count and a ByList pointer rather than the plain
    // number array.
    int32_t count = by_ ? static_cast<int32_t>(by_->vars.size()) : static_cast<int32_t>(list_->size());
    void *ptr = by_ ? static_cast<void *>(by_) : static_cast<void *>(list_->data());
    std::memcpy(s + HOST_SLOT_COUNT, &count, sizeof count);
    std::memcpy(s + HOST_SLOT_LIST, &ptr, sizeof ptr);
    // The input groups its observations by the BY variables.
    if (by_ && input_)
        input_->by = by_;
    // Clearing these makes a second finish_list call do nothing until a new list opens.
    list_ = nullptr;
    by_ = nullptr;
    by_desc_ = by_notsorted_ = false;
}

// Data set options: KEY=VALUE pairs; a value runs up to the next KEY= or
// the closing parenthesis.
bool Pass::dataset_options(DataSet *ds)
{
    // Without a complete pair of parentheses there are no options to read, and this counts as
    // success.
    if (ds_open_ < 0 || ds_close_ < 0)
        return true;
    int k = ds_open_ + 1;
    while (k < ds_close_) {
        const Token &key = tokens_[static_cast<size_t>(k)];
        bool has_eq = k + 1 < ds_close_ && tokens_[static_cast<size_t>(k + 1)].text == "=";
        if (key.cls != kName || !has_eq) {
            fail(k, "expected a data set option written KEY=VALUE, found '" + key.text + "'");
            return false;
        }
        int j = k + 2, depth = 0;
        for (; j < ds_close_; ++j) {
            const Token &t = tokens_[static_cast<size_t>(j)];
            if (t.text == "(")
                ++depth;
            else if (t.text == ")")
                --depth;
            else if (depth == 0 && j > k + 2 && t.cls == kName && j + 1 < ds_close_ &&
                     tokens_[static_cast<size_t>(j + 1)].text == "=")
                break;
        }
        if (j == k + 2) {
            fail(k, "the data set option " + upper(key.text) + "= has no value");
            return false;
        }
        const Token &first = tokens_[static_cast<size_t>(k + 2)];
        std::string value;
        // A value made of a single quoted string uses the string's contents. Any other value is
        // the source text, so "keep=a b" gives "a b".
        if (j == k + 3 && first.cls == kString)
            value = first.value;
        else
            value = slice_text(tokens_, k + 2, j);
        // Keys are upper-cased, and a key that appears twice keeps its last value.
        ds->options[upper(key.text)] = value;
        k = j;
    }
    return true;
}

void Pass::open_dataset(int slot, const std::vector<int> &v)
{
    if (ds_tokens_.empty())
        return;
    int at = ds_tokens_.front();
    const Token &t = tokens_[static_cast<size_t>(at)];
    bool quoted = t.cls == kString;
    // For a format-like token, value is the name without its dot and digits.
    std::string name = t.cls == kString || t.cls == kNameLiteral || t.cls == kFormat ? t.value : t.text;
    std::string why;
    bool input = v[1] == 1;
    // The name is passed with a flag saying whether it was quoted. On failure, why holds the
    // message.
    DataSet *ds = input ? data_.open_input(name, quoted, &why) : data_.open_output(name, quoted, &why);
    if (!ds) {
        fail(at, why);
        if (input)
            input_failed_ = true;
        return;
    }
    // Records the keyword in front of the name, so "data=x" records DATA.
    if (at >= 2 && tokens_[static_cast<size_t>(at - 1)].text == "=")
        ds->option = upper(tokens_[static_cast<size_t>(at - 2)].text);
    const std::string collision = data_.collision(*ds);
    if (!collision.empty()) {
        fail(at, collision);
        if (input)
            input_failed_ = true;
        return;
    }
    if (!dataset_options(ds)) {
        if (input)
            input_failed_ = true;
        return;
    }
    // The DataSet pointer is stored in the slot's value bytes, and an input also becomes the data
    // set that later elements resolve against.
    unsigned char *s = out_->slot(slot);
    s[HOST_SLOT_GIVEN] = 1;
    void *handle = ds;
    std::memcpy(s + HOST_SLOT_VALUE, &handle, sizeof handle);
    if (input)
        input_ = ds;
}

void Pass::default_input(int slot, const std::vector<int> &v)
{
    // The default is skipped when DATA= filled the slot or when an earlier input failed.
    if (out_->slot(slot)[HOST_SLOT_GIVEN] || input_failed_)
        return;
    const std::string &last = data_.last_written();
    if (last.empty()) {
        fail(statement_token_, statement_ + " has no DATA= option and no data set was written "
                                            "before it in this program; DATA= is needed");
        input_failed_ = true;
        return;
    }
    std::string why;
    // Only an input action (v[1]==1) opens the data set. Otherwise ds stays null with an empty
    // why, which gives the generic message.
    DataSet *ds = v[1] == 1 ? data_.open_input(last, false, &why) : nullptr;
    if (!ds) {
        fail(statement_token_, why.empty() ? "the default data set cannot be opened" : why);
        input_failed_ = true;
        return;
    }
    if (const std::string collision = data_.collision(*ds); !collision.empty()) {
        fail(statement_token_, collision);
        input_failed_ = true;
        return;
    }
    unsigned char *s = out_->slot(slot);
    s[HOST_SLOT_GIVEN] = 1;
    void *handle = ds;
    std::memcpy(s + HOST_SLOT_VALUE, &handle, sizeof handle);
    input_ = ds;
}

}  // namespace

// Returns the number of problems found, counting repeated element refusals that were not reported
// again; 0 means every action succeeded.
int run_actions(const GrammarView &g, const std::vector<Token> &tokens, const std::vector<Event> &events,
                DataLibraries &data, ParseOutput *out, const ErrorSink &error,
                const std::function<void(const std::string &)> &trace)
{
    Pass pass(g, tokens, data, out, error, trace);
    pass.run(events);
    return pass.problems();
}

}  // namespace host::parser
