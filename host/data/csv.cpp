// CSV records, headers and dictionaries.
//
// A column is numeric when every cell is a number or a missing value;
// otherwise it is character, as long as its widest cell. Malformed input
// (a quote never closed, text after a closing quote, a record with the
// wrong number of fields) is reported with the line it starts on, because
// that is what a user needs to repair the file.
#include "host/data/csv.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "host/data/values.h"
#include "host/text.h"

namespace host {

namespace {

constexpr size_t kBufferSize = 1 << 16;

std::string trim_blanks(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

std::string column_text(const std::vector<Variable> &vars, size_t k)
{
    return "column " + std::to_string(k + 1) + " (" + written_name(vars[k].name) + ")";
}

// "inf", "-Infinity", "NaN": numbers to some programs, text here.
bool looks_infinite(const std::string &cell)
{
    std::string t = upper(trim_blanks(cell));
    if (!t.empty() && (t[0] == '+' || t[0] == '-'))
        t.erase(0, 1);
    return t == "INF" || t == "INFINITY" || t == "NAN";
}

bool blank_record(const std::vector<std::string> &fields)
{
    return fields.size() == 1 && fields[0].empty();
}

}  // namespace

CsvReader::CsvReader(std::istream &in) : in_(in), buf_(kBufferSize)
{
    skip_bom();
}

bool CsvReader::fill()
{
    base_ += len_;
    pos_ = len_ = 0;
    if (!in_)
        return false;
    in_.read(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    len_ = static_cast<size_t>(in_.gcount());
    return len_ > 0;
}

void CsvReader::skip_bom()
{
    if (base_ + pos_ != 0)
        return;
    if (peek() == 0xEF && len_ - pos_ >= 3 && static_cast<unsigned char>(buf_[pos_ + 1]) == 0xBB &&
        static_cast<unsigned char>(buf_[pos_ + 2]) == 0xBF)
        pos_ += 3;
    int first = peek();
    utf16_ = (first == 0xFF || first == 0xFE) && len_ - pos_ >= 2 &&
             static_cast<unsigned char>(buf_[pos_ + 1]) == (first == 0xFF ? 0xFE : 0xFF);
}

bool CsvReader::seek(const Mark &m)
{
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(m.offset));
    if (!in_)
        return false;
    base_ = m.offset;
    pos_ = len_ = 0;
    line_ = m.line;
    skip_bom();
    return true;
}

bool CsvReader::next_plain(std::vector<std::string> *fields)
{
    const char *p = buf_.data() + pos_, *end = buf_.data() + len_, *start = p;
    size_t count = 0;
    for (;;) {
        const char *q = p;
        while (q < end && *q != ',' && *q != '\n' && *q != '\r' && *q != '"' && *q != '\0')
            ++q;
        if (q == end || *q == '"' || *q == '\0')
            return false;
        const char *stop = q;
        if (*q == '\r') {
            if (q + 1 == end || q[1] != '\n')
                return false;
            ++q;
        }
        if (count == fields->size())
            fields->emplace_back();
        (*fields)[count++].assign(p, static_cast<size_t>(stop - p));
        p = q + 1;
        if (*q == '\n') {
            fields->resize(count);
            record_line_ = line_++;
            pos_ += static_cast<size_t>(p - start);
            return true;
        }
    }
}

int CsvReader::next(std::vector<std::string> *fields, std::string *error)
{
    if (utf16_) {
        *error = "line 1: the file is in UTF-16 (it begins with a UTF-16 byte-order mark); save it as UTF-8";
        return -1;
    }
    if (next_plain(fields))
        return 1;
    record_line_ = line_;
    int c = get();
    if (c < 0)
        return 0;
    size_t count = 0;
    size_t record_bytes = 0;  // of the fields before this one
    // A file without line ends would otherwise be read as one record
    // growing until memory runs out.
    auto too_long = [&](size_t field_bytes) {
        if (record_bytes + field_bytes <= kMaxRecordBytes)
            return false;
        *error = "line " + std::to_string(record_line_) + ": the record is longer than " +
                 std::to_string(kMaxRecordBytes) + " bytes, the longest a record may be (does the file have line ends?)";
        return true;
    };
    // A NUL byte would make two values that print alike differ.
    auto nul = [&](int ch) {
        if (ch != 0)
            return false;
        *error = "line " + std::to_string(line_) + ", field " + std::to_string(count) +
                 ": the value holds a NUL byte (code 0), which a CSV value may not hold";
        return true;
    };
    for (;;) {
        if (count == fields->size())
            fields->emplace_back();
        std::string &field = (*fields)[count++];
        field.clear();
        if (c == '"') {
            long opened = line_;
            for (;;) {
                c = get();
                if (c < 0) {
                    *error = "line " + std::to_string(opened) + ": a quoted field that starts on this line is "
                             "never closed (a quote is missing)";
                    return -1;
                }
                if (nul(c) || too_long(field.size()))
                    return -1;
                if (c == '"') {
                    if (peek() != '"')
                        break;
                    get();
                } else if (c == '\n' || (c == '\r' && peek() != '\n')) {
                    ++line_;
                }
                field += static_cast<char>(c);
            }
            c = get();
            while (c == ' ' || c == '\t')
                c = get();
            if (c >= 0 && c != ',' && c != '\n' && c != '\r') {
                *error = "line " + std::to_string(line_) + ": field " + std::to_string(count) +
                         " has text after its closing quote";
                return -1;
            }
        } else if (c >= 0 && c != ',' && c != '\n' && c != '\r') {
            // Unquoted text is copied in runs up to the next separator.
            if (nul(c))
                return -1;
            field += static_cast<char>(c);
            for (;;) {
                if (pos_ == len_ && !fill()) {
                    c = -1;
                    break;
                }
                const char *begin = buf_.data() + pos_, *end = buf_.data() + len_, *q = begin;
                while (q < end && *q != ',' && *q != '\n' && *q != '\r' && *q != '\0')
                    ++q;
                field.append(begin, static_cast<size_t>(q - begin));
                pos_ += static_cast<size_t>(q - begin);
                if (too_long(field.size()))
                    return -1;
                if (q < end) {
                    c = static_cast<unsigned char>(*q);
                    ++pos_;
                    if (nul(c))
                        return -1;
                    break;
                }
            }
        }
        record_bytes += field.size() + 1;
        if (too_long(0))
            return -1;
        if (count > kMaxFields) {
            *error = "line " + std::to_string(record_line_) + ": the record has more than " +
                     std::to_string(kMaxFields) + " fields, the most a record may have";
            return -1;
        }
        if (c == ',') {
            c = get();
            continue;
        }
        if (c == '\r' && peek() == '\n')
            get();
        if (c >= 0)
            ++line_;
        fields->resize(count);
        return 1;
    }
}

bool is_numeric_cell(const std::string &text)
{
    double v;
    return parse_number(text, &v);
}

bool is_plain_name(const std::string &name)
{
    if (name.empty() || name.size() > 32)
        return false;
    unsigned char first = static_cast<unsigned char>(name[0]);
    if (!std::isalpha(first) && first != '_')
        return false;
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c) && c != '_')
            return false;
    }
    return true;
}

std::string written_name(const std::string &name)
{
    if (is_plain_name(name))
        return name;
    std::string out = "'";
    for (char c : name) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'n";
}

bool read_csv_header(CsvReader &reader, std::vector<Variable> *vars, std::string *error)
{
    std::vector<std::string> fields;
    int got = reader.next(&fields, error);
    if (got < 0)
        return false;
    if (got == 0 || blank_record(fields)) {
        *error = "there is no header line naming the variables";
        return false;
    }
    vars->clear();
    // Names by their upper-case key, so a header of any width is checked
    // in one pass.
    std::unordered_map<std::string, size_t> columns;
    for (size_t k = 0; k < fields.size(); ++k) {
        Variable v;
        v.name = trim_blanks(fields[k]);
        if (v.name.empty()) {
            *error = "line " + std::to_string(reader.record_line()) + ": column " + std::to_string(k + 1) +
                     " of the header has no name";
            return false;
        }
        auto known = columns.emplace(upper(v.name), k);
        if (!known.second) {
            size_t j = known.first->second;
            *error = "line " + std::to_string(reader.record_line()) + ": columns " + std::to_string(j + 1) + " (" +
                     written_name((*vars)[j].name) + ") and " + std::to_string(k + 1) + " (" + written_name(v.name) +
                     ") have the same name";
            return false;
        }
        v.number = static_cast<int>(k) + 1;
        v.numeric = true;
        v.length = 1;
        vars->push_back(v);
    }
    return true;
}

bool scan_csv_records(CsvReader &reader, std::vector<Variable> *vars, const std::vector<bool> &fixed,
                      std::string *error, const std::function<void()> &each_record)
{
    std::vector<std::string> fields;
    std::vector<bool> infer(vars->size()), saw_number(vars->size());
    for (size_t k = 0; k < vars->size(); ++k)
        infer[k] = k >= fixed.size() || !fixed[k];
    for (;;) {
        int got = reader.next(&fields, error);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (each_record)
            each_record();
        if (vars->size() > 1 && blank_record(fields))
            continue;
        long line = reader.record_line();
        if (fields.size() != vars->size()) {
            *error = "line " + std::to_string(line) + " has " + std::to_string(fields.size()) +
                     (fields.size() == 1 ? " field" : " fields") + ", but the header names " +
                     std::to_string(vars->size()) + " variables";
            return false;
        }
        for (size_t k = 0; k < fields.size(); ++k) {
            Variable &v = (*vars)[k];
            const std::string &cell = fields[k];
            if (infer[k]) {
                if (v.numeric && !is_numeric_cell(cell)) {
                    v.numeric = false;
                    // Worth telling where a column of numbers turned to text.
                    if (saw_number[k] || looks_infinite(cell))
                        v.first_text = "line " + std::to_string(line) + " holds '" + cell.substr(0, 40) +
                                       (cell.size() > 40 ? "...'" : "'");
                } else if (v.numeric && !cell.empty()) {
                    saw_number[k] = true;
                }
                if (cell.size() > kMaxTextBytes && !v.numeric) {
                    *error = "line " + std::to_string(line) + ", " + column_text(*vars, k) + ": the value is " +
                             std::to_string(cell.size()) + " bytes long; a character value may have at most " +
                             std::to_string(kMaxTextBytes) + " bytes";
                    return false;
                }
                if (static_cast<int>(cell.size()) > v.length)
                    v.length = static_cast<int>(cell.size());
            } else if (v.numeric) {
                if (!is_numeric_cell(cell)) {
                    *error = "line " + std::to_string(line) + ", " + column_text(*vars, k) + ": '" + cell +
                             "' is not a number, but the variable is numeric";
                    return false;
                }
            } else if (static_cast<int>(cell.size()) > v.length) {
                *error = "line " + std::to_string(line) + ", " + column_text(*vars, k) + ": the value is " +
                         std::to_string(cell.size()) + " bytes long, but the variable's length is " +
                         std::to_string(v.length);
                return false;
            }
        }
    }
    for (size_t k = 0; k < vars->size(); ++k) {
        if ((*vars)[k].numeric)
            (*vars)[k].length = 8;
    }
    return true;
}

bool read_csv_dictionary(const std::string &path, std::vector<Variable> *vars, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open file " + path + ": " + std::strerror(errno);
        return false;
    }
    CsvReader reader(in);
    std::string why;
    if (!read_csv_header(reader, vars, &why) || !scan_csv_records(reader, vars, {}, &why)) {
        *error = "file " + path + ": " + why;
        return false;
    }
    if (in.bad()) {
        *error = "error reading file " + path;
        return false;
    }
    return true;
}

}  // namespace host
