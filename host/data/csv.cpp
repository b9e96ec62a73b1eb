// CSV records, headers and dictionaries.
//
// A column is numeric when every cell is a number or a missing value (R's
// NA included); otherwise it is character, as long as its widest cell, and
// the first text among its numbers is kept for the message that a numeric
// list refuses it. Malformed input
// (a quote never closed, text after a closing quote, a record with the
// wrong number of fields) is reported with the line it starts on, because
// that is what a user needs to repair the file.
#include "host/data/csv.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/data/csv_dialect.h"
#include "host/data/values.h"
#include "host/runtime.h"
#include "host/text.h"

namespace host {

namespace {

constexpr size_t kBufferSize = 1 << 16;


bool blank_record(const std::vector<std::string> &fields)
{
    return fields.size() == 1 && fields[0].empty();
}

// R's write.table writes its row names without a header cell: the records
// then have one field more than the header. True when the first records
// (up to three) all do and the header names at least two columns (a lone
// column is more likely text with an unquoted comma); the reader is left
// where it was.
bool has_unnamed_first_column(CsvReader &reader, size_t header_fields)
{
    if (header_fields < 2)
        return false;
    CsvReader::Mark after_header = reader.mark();
    std::vector<std::string> fields;
    std::string ignored;
    int seen = 0;
    bool one_more = true;
    while (seen < 3 && reader.next(&fields, &ignored) == 1) {
        if (blank_record(fields))
            continue;
        ++seen;
        one_more = one_more && fields.size() == header_fields + 1;
    }
    return reader.seek(after_header) && seen > 0 && one_more;
}

}  // namespace

CsvReader::CsvReader(std::istream &in, char delimiter)
    : in_(in), delimiter_(delimiter), buf_(kBufferSize + 1 + kWindowBytes)
{
    for (unsigned char c : {static_cast<unsigned char>(delimiter), static_cast<unsigned char>('\n'),
                            static_cast<unsigned char>('\r'), static_cast<unsigned char>('"'),
                            static_cast<unsigned char>('\0')})
        plain_stop_[c] = true;
    skip_bom();
}

bool CsvReader::fill()
{
    base_ += len_;
    pos_ = len_ = 0;
    window_ = nullptr;
    buf_[0] = '\0';
    if (!in_)
        return false;
    in_.read(buf_.data(), static_cast<std::streamsize>(kBufferSize));
    len_ = static_cast<size_t>(in_.gcount());
    buf_[len_] = '\0';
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
    // Mostly ASCII text in UTF-16 without a mark: a NUL at every odd byte
    // (little-endian) or every even one (big-endian), and none between.
    const size_t sample = std::min<size_t>(len_ - pos_, 256) & ~size_t{1};
    bool odd_nul = sample >= 4, even_nul = sample >= 4;
    for (size_t k = 0; k < sample; k += 2) {
        const bool even_zero = buf_[pos_ + k] == '\0', odd_zero = buf_[pos_ + k + 1] == '\0';
        odd_nul = odd_nul && odd_zero && !even_zero;
        even_nul = even_nul && even_zero && !odd_zero;
    }
    utf16_guess_ = odd_nul ? "UTF-16LE" : even_nul ? "UTF-16BE" : "";
}

bool CsvReader::seek(const Mark &m)
{
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(m.offset));
    if (!in_)
        return false;
    base_ = m.offset;
    pos_ = len_ = 0;
    window_ = nullptr;
    buf_[0] = '\0';
    line_ = m.line;
    skip_bom();
    return true;
}

#if defined(__SSE2__)
void CsvReader::load_window(const char *p)
{
    const __m128i d = _mm_set1_epi8(delimiter_), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                  quote = _mm_set1_epi8('"'), nul = _mm_setzero_si128();
    uint64_t stops = 0, high = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, d), _mm_cmpeq_epi8(bytes, lf)),
                                          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr),
                                                                    _mm_cmpeq_epi8(bytes, quote)),
                                                       _mm_cmpeq_epi8(bytes, nul)));
        stops |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(stop))} << (16 * k);
        high |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(bytes))} << (16 * k);
    }
    window_ = p;
    window_stops_ = stops;
    window_high_ = high;
}
#endif

inline const char *CsvReader::plain_field_end(const char *p, bool *ascii)
{
#if defined(__SSE2__)
    // From the window's bits, found 64 bytes at a time: short fields then
    // cost a bit scan each rather than a load and compare each, and the
    // buffer has room to read past its NUL.
    for (;;) {
        if (window_ == nullptr || p < window_ || p >= window_ + kWindowBytes)
            load_window(p);
        const uint64_t from_p = ~uint64_t{0} << (p - window_);
        const uint64_t stops = window_stops_ & from_p;
        if (stops != 0) {
            const auto at = static_cast<unsigned>(__builtin_ctzll(stops));
            if (window_high_ & from_p & ~(~uint64_t{0} << at))
                *ascii = false;
            return window_ + at;
        }
        if (window_high_ & from_p)
            *ascii = false;
        p = window_ + kWindowBytes;
    }
#else
    for (; !plain_stop_[static_cast<unsigned char>(*p)]; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            *ascii = false;
    return p;
#endif
}

bool CsvReader::next_plain(std::vector<std::string_view> *views)
{
    // A seek, or a record ending with the buffer, leaves it empty: filling
    // it here keeps the next record on this path.
    if (pos_ == len_ && !fill())
        return false;
    const char *p = buf_.data() + pos_, *end = buf_.data() + len_, *start = p;
    const char d = delimiter_;
    size_t count = 0, room = views->size();
    std::string_view *out = views->data();
    bool ascii = true;
    for (;;) {
        // buf_[len_] is a NUL, a stop byte: the scan needs no bound.
        const char *q = plain_field_end(p, &ascii);
        if (q == end)
            return false;
        const char *next = q + 1;
        if (*q == '\r' && q + 1 < end && q[1] == '\n')
            ++next;
        else if (*q != d && *q != '\n')
            return false;
        if (count == room) {
            views->emplace_back();
            out = views->data();
            room = views->size();
        }
        out[count++] = std::string_view(p, static_cast<size_t>(q - p));
        p = next;
        if (*q != d) {
            views->resize(count);
            record_line_ = line_++;
            pos_ += static_cast<size_t>(p - start);
            plain_ascii_ = ascii;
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
    if (*utf16_guess_) {
        *error = std::string("line 1: the file looks like ") + utf16_guess_ +
                 " text (every other byte is a NUL byte), which is not read; save it as UTF-8, for example with "
                 "iconv -f " + utf16_guess_ + " -t UTF-8 FILE > NEW.csv";
        return -1;
    }
    int got = 1;
    if (next_plain(&views_)) {
        fields->resize(views_.size());
        for (size_t k = 0; k < views_.size(); ++k)
            copy_field(views_[k], &(*fields)[k]);
    } else {
        got = split(fields, error);
    }
    if (got == 1 && latin1_) {
        for (std::string &field : *fields)
            field = latin1_to_utf8(field);
    }
    return got;
}

int CsvReader::next(std::vector<std::string_view> *views, std::string *error)
{
    if (!utf16_ && !*utf16_guess_ && !latin1_ && next_plain(views)) {
        in_buffer_ = true;
        return 1;
    }
    in_buffer_ = false;
    int got = next(&held_, error);
    if (got == 1)
        views->assign(held_.begin(), held_.end());
    return got;
}

void CsvReader::copy_field(std::string_view from, std::string *to)
{
    // Cells of a column mostly keep their length from record to record:
    // the resize, a library call per cell, is then skipped, and the copy
    // skips assign's general path.
    if (to->size() != from.size())
        to->resize(from.size());
    char *out = &(*to)[0];
    if (from.size() <= 16) {
        copy_short(out, from.data(), from.size());
    } else {
        std::memcpy(out, from.data(), from.size());
    }
}

int CsvReader::split(std::vector<std::string> *fields, std::string *error)
{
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
            while ((c == ' ' || c == '\t') && c != delimiter_)
                c = get();
            if (c >= 0 && c != delimiter_ && c != '\n' && c != '\r') {
                *error = "line " + std::to_string(line_) + ": field " + std::to_string(count) +
                         " has text after its closing quote";
                return -1;
            }
        } else if (c >= 0 && c != delimiter_ && c != '\n' && c != '\r') {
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
                while (q < end && *q != delimiter_ && *q != '\n' && *q != '\r' && *q != '\0')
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
        if (c == delimiter_) {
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

bool is_na_cell(std::string_view cell, const CsvDialect &dialect)
{
    if (dialect.na.empty())
        return false;
    std::string_view t = trim_blanks_view(cell);
    for (const std::string &marker : dialect.na) {
        if (t == marker)
            return true;
    }
    return false;
}

bool parse_cell(std::string_view cell, const CsvDialect &dialect, double *value)
{
    if (parse_number(cell, value))
        return true;
    std::string_view t = trim_blanks_view(cell);
    if (t == "NA" || is_na_cell(t, dialect)) {
        *value = missing_value();
        return true;
    }
    size_t comma = t.find(',');
    if (dialect.decimal != ',' || comma == std::string_view::npos)
        return false;
    std::string pointed(t);
    pointed[comma] = '.';
    return parse_number(pointed, value);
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

bool read_csv_header(CsvReader &reader, std::vector<Variable> *vars, std::string *error,
                     std::vector<std::pair<std::string, std::string>> *renamed)
{
    std::vector<std::string> fields;
    int got = reader.next(&fields, error);
    if (got < 0)
        return false;
    if (got == 0 || blank_record(fields)) {
        *error = "there is no header line naming the variables";
        return false;
    }
    if (has_unnamed_first_column(reader, fields.size()))
        fields.insert(fields.begin(), std::string());
    vars->clear();
    for (size_t k = 0; k < fields.size(); ++k) {
        Variable v;
        v.name = trim(fields[k], " \t");
        v.number = static_cast<int>(k) + 1;
        v.numeric = true;
        v.length = 1;
        vars->push_back(v);
    }
    std::vector<std::pair<std::string, std::string>> made = make_variable_names(vars);
    if (renamed)
        *renamed = std::move(made);
    return true;
}

bool read_csv_dictionary(const std::string &path, std::vector<Variable> *vars, std::string *error)
{
    DataSet ds;
    ds.path = path;
    CsvRequest request;
    request.schema = false;
    std::vector<std::string> notes;
    if (!load_csv_file(&ds, request, &notes, nullptr, error))
        return false;
    *vars = std::move(ds.vars);
    return true;
}

}  // namespace host
