// Program splitting: a light scan that knows quotes and comments, enough
// to find statement boundaries and the first word of each statement. The
// statements themselves are parsed by the host parser, step by step.
#include "cli/program.h"

#include <algorithm>
#include <cctype>

namespace cli {

namespace {

struct Statement {
    size_t begin;      // first character of the statement
    size_t end;        // one past its ';' (or the end of the text)
    std::string word;  // first word, upper case
    std::string second;// second word, upper case
    size_t second_at;  // where the second word starts
};

bool name_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Skips blanks and /* */ comments from i. A comment never closed would
// silently swallow the rest of the program, so where it opens is kept in
// *unclosed (npos when every comment is closed).
size_t skip_space(const std::string &t, size_t i, size_t *unclosed)
{
    for (;;) {
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i])))
            ++i;
        if (i + 1 < t.size() && t[i] == '/' && t[i + 1] == '*') {
            size_t e = t.find("*/", i + 2);
            if (e == std::string::npos)
                *unclosed = i;
            i = e == std::string::npos ? t.size() : e + 2;
            continue;
        }
        return i;
    }
}

// From the opening quote at i, one past the closing quote (a doubled
// quote stands for one inside), or `end` when the quote is never closed.
// The text between the quotes is added to *text when asked for.
size_t quoted_end(const std::string &t, size_t i, size_t end, std::string *text = nullptr)
{
    const char q = t[i++];
    while (i < end) {
        if (t[i] == q && (i + 1 >= end || t[i + 1] != q))
            return i + 1;
        if (text)
            *text += t[i];
        i += t[i] == q ? 2 : 1;
    }
    return end;
}

// From the "/*" at i, one past the "*/" that closes it, or the end of t.
size_t comment_end(const std::string &t, size_t i)
{
    size_t e = t.find("*/", i + 2);
    return e == std::string::npos ? t.size() : e + 2;
}

std::string word_at(const std::string &t, size_t i)
{
    std::string w;
    while (i < t.size() && name_char(t[i]))
        w += static_cast<char>(std::toupper(static_cast<unsigned char>(t[i++])));
    return w;
}

std::vector<Statement> statements(const std::string &t, size_t *unclosed)
{
    std::vector<Statement> out;
    size_t i = skip_space(t, 0, unclosed);
    while (i < t.size()) {
        Statement s{};
        s.begin = i;
        s.word = word_at(t, i);
        size_t j = skip_space(t, i + s.word.size(), unclosed);
        s.second_at = j;
        s.second = word_at(t, j);
        bool comment = t[i] == '*';
        // Find the ';' that ends the statement, outside quotes and comments.
        j = i;
        while (j < t.size() && t[j] != ';') {
            if (!comment && (t[j] == '\'' || t[j] == '"')) {
                j = quoted_end(t, j, t.size());
                continue;
            }
            if (!comment && j + 1 < t.size() && t[j] == '/' && t[j + 1] == '*') {
                j = comment_end(t, j);
                continue;
            }
            ++j;
        }
        s.end = j < t.size() ? j + 1 : t.size();
        if (comment)
            s.word = "*";
        out.push_back(s);
        i = skip_space(t, s.end, unclosed);
    }
    return out;
}

// Line and column of offsets asked for in increasing order: the count goes
// on from the last answer, so a program of many steps is counted once.
class Positions {
public:
    explicit Positions(const std::string &t) : t_(t) {}

    void at(size_t offset, int *line, int *column)
    {
        if (offset < counted_) {
            counted_ = line_start_ = 0;
            line_ = 1;
        }
        for (; counted_ < offset && counted_ < t_.size(); ++counted_) {
            if (t_[counted_] == '\n') {
                ++line_;
                line_start_ = counted_ + 1;
            }
        }
        *line = line_;
        *column = static_cast<int>(offset - line_start_) + 1;
    }

    size_t line_start() const { return line_start_; }

private:
    const std::string &t_;
    size_t counted_ = 0;
    size_t line_start_ = 0;
    int line_ = 1;
};

}  // namespace

std::vector<Step> split_program(const std::string &program, std::vector<ProgramError> *errors)
{
    std::vector<Step> steps;
    size_t unclosed = std::string::npos;
    auto list = statements(program, &unclosed);
    Positions steps_at(program), errors_at(program);
    bool open = false;
    size_t step_begin = 0, step_end = 0;
    auto close = [&] {
        if (!open)
            return;
        // The step's own text from the start of its first line, what comes
        // before it on that line blanked: columns stay those of the program
        // and each step holds only its share of it.
        Step s;
        int column;
        steps_at.at(step_begin, &s.line, &column);
        size_t from = steps_at.line_start();
        s.text = program.substr(from, step_end - from);
        std::fill(s.text.begin(), s.text.begin() + static_cast<std::ptrdiff_t>(step_begin - from), ' ');
        steps.push_back(std::move(s));
        open = false;
    };
    for (const Statement &st : list) {
        bool starts = st.word == "DUALMAP" || (st.word == "PROC" && st.second == "DUALMAP");
        if (starts) {
            close();
            open = true;
            step_begin = st.word == "PROC" ? st.second_at : st.begin;
            step_end = st.end;
        } else if (st.word == "RUN" || st.word == "QUIT") {
            close();  // outside a step it ends nothing, which is harmless
        } else if (st.word == "*") {
            if (open)
                step_end = st.end;
        } else if (open) {
            step_end = st.end;
        } else if (errors) {
            ProgramError e;
            errors_at.at(st.begin, &e.line, &e.column);
            std::string shown = program.substr(st.begin, std::min<size_t>(st.end - st.begin, 40));
            e.message = "statement outside a DUALMAP step: '" + shown + "'; a step begins with DUALMAP or PROC DUALMAP";
            errors->push_back(e);
        }
    }
    close();
    if (unclosed != std::string::npos && errors) {
        ProgramError e;
        errors_at.at(unclosed, &e.line, &e.column);
        e.message = "the comment that starts here is not closed with '*/'; the rest of the program is not run";
        errors->push_back(e);
    }
    return steps;
}

std::vector<DataSetOption> data_set_options(const Step &step)
{
    std::vector<DataSetOption> out;
    size_t unclosed = std::string::npos;
    const std::vector<Statement> list = statements(step.text, &unclosed);
    if (list.empty())
        return out;
    const std::string &t = step.text;
    const size_t end = list.front().end;
    size_t i = list.front().begin;
    while (i < end) {
        const char c = t[i];
        if (c == '\'' || c == '"') {
            i = quoted_end(t, i, end);  // a quoted text that is no option's value
            continue;
        }
        if (c == '/' && i + 1 < end && t[i + 1] == '*') {
            i = std::min(comment_end(t, i), end);
            continue;
        }
        if (!name_char(c)) {
            ++i;
            continue;
        }
        const std::string word = word_at(t, i);
        i += word.size();
        if (word != "DATA" && word != "OUTC" && word != "OUTF")
            continue;
        size_t j = skip_space(t, i, &unclosed);
        if (j >= end || t[j] != '=')
            continue;
        j = skip_space(t, j + 1, &unclosed);
        DataSetOption o;
        o.option = word;
        if (j < end && (t[j] == '\'' || t[j] == '"')) {
            j = quoted_end(t, j, end, &o.name);
            o.quoted = true;
        } else {
            while (j < end && (name_char(t[j]) || t[j] == '.'))
                o.name += t[j++];
        }
        i = j;
        if (!o.name.empty())
            out.push_back(std::move(o));
    }
    return out;
}

bool report_due_after(int step)
{
    return step > 0 && (step & (step - 1)) == 0;
}

}  // namespace cli
