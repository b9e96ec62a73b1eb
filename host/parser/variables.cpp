// Variable list elements. Names compare without regard to case; ranges
// follow the data set's order of variables except numbered ranges, which
// follow their numbers.
#include "host/parser/variables.h"
#include "host/text.h"

#include <algorithm>
#include <cctype>

#include "module/host_abi.h"

namespace host::parser {

namespace {

// The name a token stands for: a name as written, a name literal's text.
std::string name_of(const Token *t)
{
    return t->cls == kNameLiteral ? t->value : t->text;
}

// Edit distance without regard to case, a swap of neighbours counting as
// one edit (the optimal string alignment distance), so that 'meduim' is
// one edit from 'medium'.
size_t edit_distance(const std::string &a, const std::string &b)
{
    std::string x = upper(a), y = upper(b);
    std::vector<std::vector<size_t>> d(x.size() + 1, std::vector<size_t>(y.size() + 1));
    for (size_t i = 0; i <= x.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= y.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        for (size_t j = 1; j <= y.size(); ++j) {
            size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[x.size()][y.size()];
}

// Data sets of up to this many variables have them all listed when a name
// is not found.
constexpr size_t kListedVariables = 20;

const Variable *find(const VariableIndex &ix, const std::string &name, std::string *why)
{
    const Variable *v = ix.find(name);
    if (!v)
        *why = unknown_variable(ix.data(), name);
    return v;
}

// Splits "x12" into "x" and 12; false when the name has no trailing digits.
bool split_number(const std::string &name, std::string *stem, std::string *digits)
{
    size_t k = name.size();
    while (k > 0 && std::isdigit(static_cast<unsigned char>(name[k - 1])))
        --k;
    if (k == name.size() || k == 0)
        return false;
    *stem = name.substr(0, k);
    *digits = name.substr(k);
    return true;
}

bool numbered(const VariableIndex &ix, const std::string &a, const std::string &b, std::vector<int> *out,
              std::string *why)
{
    std::string sa, da, sb, db;
    std::string range = a + "-" + b;
    if (!split_number(a, &sa, &da) || !split_number(b, &sb, &db) || upper(sa) != upper(sb)) {
        *why = "'" + range + "' is not a numbered range: both ends need the same prefix followed by a number";
        return false;
    }
    if (da.size() > 9 || db.size() > 9) {
        *why = "the numbers of the range '" + range + "' are too large";
        return false;
    }
    long from = std::stol(da), to = std::stol(db);
    if (from > to) {
        *why = "the numbered range '" + range + "' runs backwards";
        return false;
    }
    // Leading zeros in the first number fix the width of every name.
    size_t width = da.size() > 1 && da[0] == '0' ? da.size() : 0;
    for (long n = from; n <= to; ++n) {
        std::string num = std::to_string(n);
        if (num.size() < width)
            num.insert(0, width - num.size(), '0');
        const Variable *v = find(ix, sa + num, why);
        if (!v)
            return false;
        out->push_back(v->number);
    }
    return true;
}

// Variables from a to b in data set order; kind 0 all, 1 numeric, 2 character.
bool positional(const VariableIndex &ix, const std::string &a, const std::string &b, int kind,
                std::vector<int> *out, std::string *why)
{
    const DataSet &ds = ix.data();
    const Variable *va = find(ix, a, why);
    if (!va)
        return false;
    const Variable *vb = find(ix, b, why);
    if (!vb)
        return false;
    if (vb->number < va->number) {
        *why = "in the range " + a + "--" + b + ", " + b + " comes before " + a + " in data set " + ds.name;
        return false;
    }
    for (int n = va->number; n <= vb->number; ++n) {
        const Variable &v = ds.vars[static_cast<size_t>(n - 1)];
        if (kind == 0 || (kind == 1) == v.numeric)
            out->push_back(v.number);
    }
    return true;
}

}  // namespace

std::string unknown_variable(const DataSet &ds, const std::string &name)
{
    std::string text = "variable '" + name + "' is not in data set " + ds.name;
    // Close means within a third of the name's length (at least one edit).
    size_t limit = std::max<size_t>(1, (name.size() + 1) / 3), best = limit + 1;
    std::vector<std::string> closest;
    for (const Variable &v : ds.vars) {
        size_t d = edit_distance(name, v.name);
        // A name replaced whole ('p' for 'a') is no suggestion.
        if (d > limit || d > best || d >= std::max(name.size(), v.name.size()))
            continue;
        if (d < best)
            closest.clear();
        best = d;
        closest.push_back(v.name);
    }
    auto listed = [](const std::vector<std::string> &names, size_t count) {
        std::string out;
        for (size_t k = 0; k < names.size() && k < count; ++k)
            out += (k ? ", " : "") + names[k];
        return out;
    };
    std::string hint;
    if (!closest.empty())
        hint = (closest.size() == 1 ? "the closest name is " : "the closest names are ") + listed(closest, 5);
    if (ds.vars.size() <= kListedVariables) {
        std::vector<std::string> all;
        for (const Variable &v : ds.vars)
            all.push_back(v.name);
        hint += (hint.empty() ? "" : "; ") + std::string("its variables are ") + listed(all, all.size());
    }
    return hint.empty() ? text : text + " (" + hint + ")";
}

VariableIndex::VariableIndex(const DataSet &ds) : ds_(ds)
{
    for (const Variable &v : ds.vars)
        by_name_.emplace(upper(v.name), &v);
    // A renamed variable also answers to its header's text, unless that
    // is another variable's name.
    for (const Variable &v : ds.vars) {
        if (!v.header.empty())
            by_name_.emplace(upper(v.header), &v);
    }
}

const Variable *VariableIndex::find(const std::string &name) const
{
    auto it = by_name_.find(upper(name));
    return it == by_name_.end() ? nullptr : it->second;
}

bool resolve_element(const VariableIndex &ix, int form, const std::vector<const Token *> &tokens,
                     std::vector<int> *numbers, std::string *why)
{
    if (tokens.empty()) {
        *why = "an empty variable list element";
        return false;
    }
    const DataSet &ds = ix.data();
    std::string first = name_of(tokens.front());
    std::string last = name_of(tokens.back());
    switch (form) {
    case HOST_ELEM_NAME: {
        const Variable *v = find(ix, first, why);
        if (!v)
            return false;
        numbers->push_back(v->number);
        return true;
    }
    case HOST_ELEM_NUMBERED:
        return numbered(ix, first, last, numbers, why);
    case HOST_ELEM_POSITIONAL:
        return positional(ix, first, last, 0, numbers, why);
    case HOST_ELEM_NUMERIC:
        return positional(ix, first, last, 1, numbers, why);
    case HOST_ELEM_CHARACTER:
        return positional(ix, first, last, 2, numbers, why);
    case HOST_ELEM_PREFIX: {
        std::string prefix = upper(first);
        size_t before = numbers->size();
        for (const Variable &v : ds.vars) {
            if (upper(v.name).compare(0, prefix.size(), prefix) == 0)
                numbers->push_back(v.number);
        }
        if (numbers->size() == before) {
            *why = "no variable of data set " + ds.name + " begins with '" + first + "'";
            return false;
        }
        return true;
    }
    case HOST_ELEM_ALL_NUM:
    case HOST_ELEM_ALL_CHAR:
    case HOST_ELEM_ALL:
        for (const Variable &v : ds.vars) {
            if (form == HOST_ELEM_ALL || (form == HOST_ELEM_ALL_NUM) == v.numeric)
                numbers->push_back(v.number);
        }
        return true;
    default:
        *why = "unknown variable list element form " + std::to_string(form);
        return false;
    }
}

}  // namespace host::parser
