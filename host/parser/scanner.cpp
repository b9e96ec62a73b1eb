// The statement scanner. One pass over the text; a statement start is the
// beginning of the text or the point after a ';', which is where a "*"
// opens a comment that runs through the next ';'.
#include "host/parser/scanner.h"
#include "host/text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace host::parser {

namespace {

// Longest allowed name part and name literal. word and quoted report anything longer.
constexpr size_t kMaxNameLength = 32;

bool is_name_start(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool is_name_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Reads digits at s[*i..]; returns how many, value in *v.
int read_digits(std::string_view s, size_t *i, long *v)
{
    int n = 0;
    *v = 0;
    // At most nine digits are taken, which keeps *v below 10^9 so it fits even a 32-bit long. Any
    // further digits are left for the caller to see.
    while (*i < s.size() && is_digit(s[*i]) && n < 9) {
        *v = *v * 10 + (s[*i] - '0');
        ++*i;
        ++n;
    }
    return n;
}

// ddMONyy or ddMONyyyy; two-digit years 26..99 are 19xx, 00..25 are 20xx.
bool parse_date(std::string_view s, size_t *i, long *days)
{
    static const char *const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    long day = 0, year = 0;
    int nd = read_digits(s, i, &day);
    // One or two day digits are allowed, and three more characters must remain for the month.
    if (nd < 1 || nd > 2 || *i + 3 > s.size())
        return false;
    // The month is upper-cased before the comparison, so "jan", "Jan" and "JAN" all match.
    std::string mon = upper(s.substr(*i, 3));
    int month = 0;
    for (int m = 0; m < 12; ++m) {
        if (mon == months[m])
            month = m + 1;
    }
    if (month == 0)
        return false;
    *i += 3;
    int ny = read_digits(s, i, &year);
    // Only two- or four-digit years are accepted: "20" becomes 2020 and "99" becomes 1999. Any
    // other digit count fails.
    if (ny == 2)
        year += year < 26 ? 2000 : 1900;
    else if (ny != 4)
        return false;
    static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February's table entry is 29, and it drops to 28 outside leap years. For example,
    // '29feb2023'd fails while '29feb2024'd and '29feb00'd (2000) pass.
    int limit = month == 2 && !leap ? 28 : month_days[month - 1];
    if (day < 1 || day > limit)
        return false;
    *days = days_since_1960(static_cast<int>(year), month, static_cast<int>(day));
    return true;
}

// hh:mm[:ss[.fff]]
bool parse_time(std::string_view s, size_t *i, double *seconds)
{
    long h = 0, m = 0, sec = 0;
    // The hour may have any count of digits from one to nine and has no upper limit. Minutes and
    // seconds must be exactly two digits, each 59 or less.
    if (read_digits(s, i, &h) < 1 || *i >= s.size() || s[*i] != ':')
        return false;
    ++*i;
    if (read_digits(s, i, &m) != 2 || m > 59)
        return false;
    double frac = 0;
    if (*i < s.size() && s[*i] == ':') {
        ++*i;
        if (read_digits(s, i, &sec) != 2 || sec > 59)
            return false;
        if (*i < s.size() && s[*i] == '.') {
            size_t start = *i;
            ++*i;
            while (*i < s.size() && is_digit(s[*i]))
                ++*i;
            // The fraction is converted with its leading '.', so ".5" gives 0.5 and a bare "."
            // gives 0. For example, '1:02:03.5't gives 3723.5 seconds.
            frac = std::strtod(std::string(s.substr(start, *i - start)).c_str(), nullptr);
        }
    }
    *seconds = static_cast<double>(h * 3600 + m * 60 + sec) + frac;
    return true;
}

class Scanner {
public:
    Scanner(std::string_view text, int first_line, std::vector<Token> *out, ScanError *error)
        : s_(text), first_line_(first_line), out_(out), error_(error), line_(first_line) {}

    bool run();

private:
    // Fills *error_ with the line and column of offset at, and returns false so callers can return
    // its result directly.
    bool fail(size_t at, std::string message)
    {
        position(at, &error_->line, &error_->column);
        error_->message = std::move(message);
        return false;
    }
    void position(size_t at, int *line, int *column);
    bool skip_blanks_and_comments(bool statement_start);
    bool quoted(size_t start);
    bool number(size_t start);
    bool word(size_t start);
    void push(int cls, size_t start, size_t end, std::string value = std::string(), double number = 0);
    std::string unexpected_character(size_t at) const;

    std::string_view s_;
    int first_line_;
    std::vector<Token> *out_;
    ScanError *error_;
    size_t i_ = 0;
    // counted_, line_ and line_start_ cache the newline count for offsets up to counted_, which
    // lets position() resume instead of rescanning from the start.
    size_t counted_ = 0;      // offsets below this are counted into line_
    int line_ = 0;
    size_t line_start_ = 0;
};

// Positions are asked for in increasing order, so the line count carries
// on from the last answer; an earlier offset starts the count again.
void Scanner::position(size_t at, int *line, int *column)
{
    if (at < counted_) {
        counted_ = 0;
        line_ = first_line_;
        line_start_ = 0;
    }
    // The count stops at the end of the text. The end-of-input token at s_.size() therefore gets
    // the line and column just past the last character.
    for (; counted_ < at && counted_ < s_.size(); ++counted_) {
        if (s_[counted_] == '\n') {
            ++line_;
            line_start_ = counted_ + 1;
        }
    }
    *line = line_;
    *column = static_cast<int>(at - line_start_) + 1;
}

void Scanner::push(int cls, size_t start, size_t end, std::string value, double number)
{
    Token t;
    t.cls = cls;
    // text is the raw source slice, including quotes and suffixes. The caller passes the decoded
    // form separately as value.
    t.text = std::string(s_.substr(start, end - start));
    t.value = std::move(value);
    t.number = number;
    t.begin = start;
    t.end = end;
    position(start, &t.line, &t.column);
    out_->push_back(std::move(t));
}

// The loop runs until neither kind of comment follows the blanks, so several comments in a row are
// all skipped in one call.
bool Scanner::skip_blanks_and_comments(bool statement_start)
{
    for (;;) {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_])))
            ++i_;
        if (s_.substr(i_, 2) == "/*") {
            size_t close = s_.find("*/", i_ + 2);
            if (close == std::string_view::npos)
                return fail(i_, "the comment that starts here is not closed with '*/'");
            i_ = close + 2;
            continue;
        }
        // A '*' comment is allowed only at a statement start. Its closing ';' is consumed here,
        // produces no kEndStatement token, and leaves the next point as a statement start again,
        // so "* a; * b;" is skipped whole.
        if (statement_start && i_ < s_.size() && s_[i_] == '*') {
            size_t semi = s_.find(';', i_);
            if (semi == std::string_view::npos)
                return fail(i_, "the comment that starts here does not end with ';'");
            i_ = semi + 1;
            continue;
        }
        return true;
    }
}

// The message for a character no token starts with: the whole UTF-8
// character, or the byte in hexadecimal when it is not part of a whole one.
std::string Scanner::unexpected_character(size_t at) const
{
    auto byte = static_cast<unsigned char>(s_[at]);
    // The sequence length follows from the lead byte: C2..DF gives 2, E0..EF gives 3, F0..F7 gives
    // 4. Continuation bytes, C0, C1 and F8 or above give 1.
    size_t length = byte >= 0xF8 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
    // The character is whole only if all its bytes are inside the text and every byte after the
    // lead byte is a 10xxxxxx continuation byte. A lone 0xA9, for example, is reported in
    // hexadecimal as "A9".
    bool whole = at + length <= s_.size();
    for (size_t k = 1; k < length && whole; ++k)
        whole = (static_cast<unsigned char>(s_[at + k]) & 0xC0) == 0x80;
    if (byte < 0x80 || (length > 1 && whole))
        return "the character '" + std::string(s_.substr(at, byte < 0x80 ? 1 : length)) + "' is not allowed here";
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", byte);
    return std::string("the byte 0x") + hex + ", which is not a whole UTF-8 character, is not allowed here";
}

// '...' or "..." with doubled quotes, and the suffixes n, d, t and dt.
bool Scanner::quoted(size_t start)
{
    char q = s_[start];
    std::string content;
    size_t k = start + 1;
    for (;;) {
        if (k >= s_.size())
            return fail(start, "the quoted string that starts here is not closed");
        if (s_[k] == q) {
            // A doubled quote stands for one quote character, so 'it''s' gives the content it's.
            if (k + 1 < s_.size() && s_[k + 1] == q) {
                content += q;
                k += 2;
                continue;
            }
            ++k;
            break;
        }
        content += s_[k++];
    }
    size_t suffix_end = k;
    // Every name character after the closing quote is read as the suffix, whatever its length;
    // only N, D, T and DT are recognised.
    while (suffix_end < s_.size() && is_name_char(s_[suffix_end]))
        ++suffix_end;
    std::string suffix = upper(s_.substr(k, suffix_end - k));
    if (suffix == "N") {
        if (content.empty() || content.size() > kMaxNameLength)
            return fail(start, "a name literal must have 1 to 32 characters");
        push(kNameLiteral, start, suffix_end, content);
    } else if (suffix == "D" || suffix == "T" || suffix == "DT") {
        size_t p = 0;
        long days = 0;
        double secs = 0;
        bool ok = false;
        double value = 0;
        int cls = kDate;
        if (suffix == "D") {
            ok = parse_date(content, &p, &days);
            value = static_cast<double>(days);
        } else if (suffix == "T") {
            ok = parse_time(content, &p, &secs);
            value = secs;
            cls = kTime;
        } else {
            // A datetime is a date, then ':' or a blank, then a time. For example,
            // '01jan1960:00:00:01'dt gives 0*86400+1 = 1.
            ok = parse_date(content, &p, &days) && p < content.size() &&
                 (content[p] == ':' || content[p] == ' ');
            if (ok) {
                ++p;
                ok = parse_time(content, &p, &secs);
            }
            value = static_cast<double>(days) * 86400.0 + secs;
            cls = kDateTime;
        }
        // p must have reached the end of the content, so trailing characters after a valid date or
        // time make the constant invalid.
        if (!ok || p != content.size())
            return fail(start, "'" + content + "'" + suffix + " is not a valid " +
                                   (cls == kDate ? "date" : cls == kTime ? "time" : "datetime") +
                                   " constant");
        push(cls, start, suffix_end, content, value);
    } else {
        // For any other suffix the string ends at its closing quote, and the suffix letters are
        // scanned again as a word of their own: 'abc'x gives a string followed by the name x.
        suffix_end = k;
        push(kString, start, k, content);
    }
    i_ = suffix_end;
    return true;
}

// Integers are digits only; anything with a point or exponent is a number.
bool Scanner::number(size_t start)
{
    size_t k = start;
    bool real = false;
    while (k < s_.size() && is_digit(s_[k]))
        ++k;
    if (k < s_.size() && s_[k] == '.') {
        real = true;
        ++k;
        while (k < s_.size() && is_digit(s_[k]))
            ++k;
    }
    // An 'e' counts as an exponent only when digits follow it, with an optional sign between.
    // Otherwise k stays on the 'e' and the name check below rejects the whole run, as in "1.5e".
    if (k < s_.size() && (s_[k] == 'e' || s_[k] == 'E')) {
        size_t e = k + 1;
        if (e < s_.size() && (s_[e] == '+' || s_[e] == '-'))
            ++e;
        if (e < s_.size() && is_digit(s_[e])) {
            real = true;
            k = e;
            while (k < s_.size() && is_digit(s_[k]))
                ++k;
        }
    }
    // Digits that run straight into a name character, as in "12abc", are refused instead of being
    // split into a number and a name.
    if (k < s_.size() && is_name_start(s_[k])) {
        size_t end = k;
        while (end < s_.size() && is_name_char(s_[end]))
            ++end;
        return fail(start, "'" + std::string(s_.substr(start, end - start)) +
                               "' is neither a number nor a name");
    }
    std::string text(s_.substr(start, k - start));
    errno = 0;
    double value = std::strtod(text.c_str(), nullptr);
    // Read as 0, such a number would be reported as a zero the user never
    // wrote.
    if (errno == ERANGE && value == 0 && text.find_first_of("123456789") < text.find_first_of("eE"))
        return fail(start, "the number " + text + " is too close to zero to be represented (it would be 0; the "
                           "smallest is about 2.2E-308)");
    push(real ? kNumber : kInteger, start, k, text, value);
    i_ = k;
    return true;
}

// A name, lib.member, lib.cat.entry, or a format-like name.
bool Scanner::word(size_t start)
{
    size_t k = start;
    int parts = 1;
    for (;;) {
        size_t part = k;
        while (k < s_.size() && is_name_char(s_[k]))
            ++k;
        // Each dotted part is checked on its own, and the error points at the offending part
        // rather than at the start of the word.
        if (k - part > kMaxNameLength)
            return fail(part, "the name '" + std::string(s_.substr(part, k - part)) +
                                  "' is longer than 32 characters");
        // A dot continues the name only when a name-start character follows it, and only up to
        // three parts. "a.b.c" is one catalog name, while "a.1" stops after "a".
        if (k < s_.size() && s_[k] == '.' && k + 1 < s_.size() && is_name_start(s_[k + 1]) &&
            parts < 3) {
            ++k;
            ++parts;
            continue;
        }
        break;
    }
    std::string text(s_.substr(start, k - start));
    // A single-part name followed by a dot becomes a format, taking any digits after the dot. For
    // "best12.3" the token text is the whole slice and its value is "best12".
    if (parts == 1 && k < s_.size() && s_[k] == '.') {
        // name. or nameW.D: a format-like name
        ++k;
        while (k < s_.size() && is_digit(s_[k]))
            ++k;
        push(kFormat, start, k, text);
    } else {
        push(parts == 1 ? kName : parts == 2 ? kCompound : kCatalogName, start, k, text);
    }
    i_ = k;
    return true;
}

bool Scanner::run()
{
    bool statement_start = true;
    for (;;) {
        if (!skip_blanks_and_comments(statement_start))
            return false;
        statement_start = false;
        if (i_ >= s_.size())
            break;
        size_t start = i_;
        char c = s_[i_];
        if (c == '\'' || c == '"') {
            if (!quoted(start))
                return false;
        } else if (is_digit(c) || (c == '.' && i_ + 1 < s_.size() && is_digit(s_[i_ + 1]))) {
            if (!number(start))
                return false;
        } else if (is_name_start(c)) {
            if (!word(start))
                return false;
        } else if (c == '.') {
            size_t k = i_ + 1;
            // The letter or '_' is taken only when no name character follows it. ".A" is one
            // missing-value token, while ".AB" gives a lone "." followed by the name "AB".
            if (k < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[k])) || s_[k] == '_') &&
                (k + 1 >= s_.size() || !is_name_char(s_[k + 1])))
                ++k;
            push(kMissing, start, k);
            i_ = k;
        } else if (c == ';') {
            push(kEndStatement, start, start + 1);
            ++i_;
            // The point after each ';' is a statement start, so the next skip may treat a leading
            // '*' as a comment.
            statement_start = true;
        } else if (std::string_view("(),-/:=<>+*!|&^~%").find(c) != std::string_view::npos) {
            // Operators outside the grammar's punctuation only occur inside
            // data set options; elsewhere the parser rejects them.
            push(kPunctuation, start, start + 1);
            ++i_;
        } else {
            return fail(start, unexpected_character(start));
        }
    }
    // The final token is placed at offset s_.size() with begin equal to end. It is pushed only
    // when the whole text scanned.
    push(kEndOfInput, s_.size(), s_.size());
    return true;
}

}  // namespace

long days_since_1960(int year, int month, int day)
{
    // Days from civil (H. Hinnant), shifted so that 1960-01-01 is day 0.
    int y = year - (month <= 2 ? 1 : 0);
    // Floor division by 400, so negative years still fall into the right 400-year era.
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    // Months are counted from March, so the leap day is the last day of the year. That is why
    // January and February were moved into the previous year above.
    long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long days_1970 = era * 146097 + doe - 719468;
    // 3653 is the day count from 1960-01-01 to 1970-01-01. For 1960-01-01: y=1959, era=4, yoe=359,
    // doy=306, doe=131427, days_1970=-3653, and the result is 0.
    return days_1970 + 3653;
}

bool scan(std::string_view text, int first_line, std::vector<Token> *tokens, ScanError *error)
{
    // Tokens from an earlier call are cleared. On failure, the vector keeps the tokens pushed
    // before the error.
    tokens->clear();
    Scanner scanner(text, first_line, tokens, error);
    return scanner.run();
}

}  // namespace host::parser
