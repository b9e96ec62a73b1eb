// Variable names made from CSV headers.
//
// Statements write a name as a letter or underscore followed by letters,
// digits and underscores, at most 32 bytes, and compare names without
// regard to case; headers written by R and by spreadsheets hold dots,
// blanks, accents, long titles, empty cells and pairs such as How/how.
// Each header text is turned into such a name once, when the dictionary is
// read, so that every statement, message and output uses the same name;
// the header's own text is kept for name literals.
#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

#include "host/data/csv.h"
#include "host/data/csv_dialect.h"
#include "host/text.h"

namespace host {

namespace {

constexpr size_t kMaxName = 32;

// ASCII letters of U+00C0..U+00FF without their accents; "_" where the
// character is no letter (the multiplication and division signs).
const char *const kLatinLetters[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E",  "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O",  "_", "O", "U", "U",  "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e",  "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o",  "_", "o", "u", "u",  "u", "u", "y", "th", "y"};

bool is_name_char(unsigned char c)
{
    return std::isalnum(c) || c == '_';
}

// The header text with every character a name cannot hold replaced.
std::string spelled_as_name(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += is_name_char(c) ? static_cast<char>(c) : '_';
            ++i;
            continue;
        }
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (c == 0xC3 && (next & 0xC0) == 0x80) {
            out += kLatinLetters[next - 0x80];
            i += 2;
            continue;
        }
        // Any other character, however many bytes, is one underscore.
        out += '_';
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    if (!out.empty() && std::isdigit(static_cast<unsigned char>(out[0])))
        out.insert(0, 1, '_');
    if (out.size() > kMaxName)
        out.resize(kMaxName);
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> make_variable_names(std::vector<Variable> *vars)
{
    std::vector<std::pair<std::string, std::string>> renamed;
    std::unordered_set<std::string> taken;
    std::vector<bool> keeps(vars->size());
    // Valid names are settled first, so that a made name never takes the
    // name of a column that already has it.
    for (size_t k = 0; k < vars->size(); ++k) {
        const std::string &name = (*vars)[k].name;
        keeps[k] = is_plain_name(name) && taken.insert(upper(name)).second;
    }
    for (size_t k = 0; k < vars->size(); ++k) {
        if (keeps[k])
            continue;
        Variable &v = (*vars)[k];
        std::string base = v.name.empty() ? (k == 0 ? "_ROWNAME_" : "VAR" + std::to_string(k + 1))
                                          : spelled_as_name(v.name);
        std::string name = base;
        for (int n = 2; !taken.insert(upper(name)).second; ++n) {
            std::string suffix = "_" + std::to_string(n);
            name = base.substr(0, std::min(base.size(), kMaxName - suffix.size())) + suffix;
        }
        v.header = v.name;
        v.name = name;
        renamed.emplace_back(v.header, v.name);
    }
    return renamed;
}

std::string renaming_note(const std::string &name,
                          const std::vector<std::pair<std::string, std::string>> &renamed)
{
    std::string text = "Variables of data set " + name + " renamed to names that statements can write: ";
    for (size_t k = 0; k < renamed.size(); ++k) {
        const auto &r = renamed[k];
        text += (k ? ", " : "") + (r.first.empty() ? std::string("(blank)") : "'" + r.first + "'") + " -> " + r.second;
    }
    return text + ". A header text of up to 32 characters also works as a name literal, such as 'my.name'n.";
}

}  // namespace host
