// Reading CSV files: records split into fields (RFC 4180 quoting) from a
// buffer of our own, the header's variable names, and the variable
// dictionary inferred from the records.
//
// The reader never holds more than one record and its buffer, so a file of
// any size streams; marks let the caller come back to a record (the start
// of a BY group) by seeking.
#ifndef DUALMAP_HOST_DATA_CSV_H
#define DUALMAP_HOST_DATA_CSV_H

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/data/libraries.h"

namespace host {

class CsvReader {
public:
    // Reads from in, which must stay alive; skips a UTF-8 byte-order mark.
    // Fields are separated by delimiter (',', ';', a tab, ...). A file
    // beginning with a UTF-16 byte-order mark makes next() fail.
    explicit CsvReader(std::istream &in, char delimiter = ',');

    // Latin-1 text: every field is converted to UTF-8 as it is read.
    void set_latin1(bool latin1) { latin1_ = latin1; }
    bool latin1() const { return latin1_; }
    char delimiter() const { return delimiter_; }

    // The longest record read, in bytes: past it next() fails rather than
    // hold an ever-growing record in memory.
    static constexpr size_t kMaxRecordBytes = size_t{64} << 20;
    // The most fields a record may have, for the same reason (an empty
    // field costs more memory than its byte).
    static constexpr size_t kMaxFields = size_t{1} << 20;

    // Reads the next record into fields. Returns 1 for a record, 0 at the
    // end of input, -1 for a malformed record with *error naming the line
    // ("line 7: ..."). Quoted fields may hold commas, doubled quotes and
    // line breaks; records end with LF, CRLF or CR. A NUL byte in a field,
    // or a record longer than kMaxRecordBytes, is an error.
    int next(std::vector<std::string> *fields, std::string *error);
    // The same with the fields as views, valid until the next call: a
    // caller that only looks at the cells saves copying them.
    int next(std::vector<std::string_view> *fields, std::string *error);

    // Where the next record starts: byte offset and line number.
    struct Mark {
        uint64_t offset = 0;
        long line = 1;
    };
    Mark mark() const { return Mark{base_ + pos_, line_}; }
    // Goes back (or forward) to a mark; false when the stream cannot seek.
    bool seek(const Mark &m);

    // The line on which the record last read started.
    long record_line() const { return record_line_; }

    // Views that next() gave into the reader's buffer may be read this many
    // bytes past their end (bytes of no meaning, but readable).
    static constexpr size_t kViewSlack = 16;
    // Whether the views of the last next() lie in the buffer, and then
    // whether every byte of their record is ASCII (so valid UTF-8).
    bool views_in_buffer() const { return in_buffer_; }
    bool views_ascii() const { return in_buffer_ && plain_ascii_; }

private:
    bool fill();
    // Reads a record without quotes that ends inside the buffer; false,
    // with the position unchanged, for any other record.
    bool next_plain(std::vector<std::string_view> *views);
    // The first stop byte at or after p (there is one before the buffer's
    // end, the NUL after the last byte read); clears *ascii when a byte
    // before it is not ASCII.
    const char *plain_field_end(const char *p, bool *ascii);
    // The stop bytes and non-ASCII bytes of the kWindowBytes at p.
    void load_window(const char *p);
    static void copy_field(std::string_view from, std::string *to);
    int get()
    {
        if (pos_ == len_ && !fill())
            return -1;
        return static_cast<unsigned char>(buf_[pos_++]);
    }
    int peek()
    {
        if (pos_ == len_ && !fill())
            return -1;
        return static_cast<unsigned char>(buf_[pos_]);
    }
    void skip_bom();
    int split(std::vector<std::string> *fields, std::string *error);

    std::istream &in_;
    char delimiter_;
    bool latin1_ = false;
    // Bytes whose stop bytes are found at once; also how far past the
    // NUL after the last byte read the buffer has room (at least kViewSlack).
    static constexpr size_t kWindowBytes = 64;
    std::vector<char> buf_;  // kBufferSize bytes, a NUL after the last read, kWindowBytes more
    // The bytes of buf_ whose bits are below (null when the buffer changed
    // since): bit i of stops says whether window_[i] is a stop byte, of
    // high whether it is not ASCII.
    const char *window_ = nullptr;
    uint64_t window_stops_ = 0, window_high_ = 0;
    static_assert(kViewSlack <= kWindowBytes, "views are read past their end within the buffer's room");
    size_t pos_ = 0, len_ = 0;
    uint64_t base_ = 0;  // file offset of buf_[0]
    long line_ = 1;
    long record_line_ = 0;
    bool utf16_ = false;  // the file begins with a UTF-16 byte-order mark
    // "UTF-16LE" or "UTF-16BE" when the file has no byte-order mark but
    // its first bytes alternate NUL and not NUL as UTF-16 text does; "".
    const char *utf16_guess_ = "";
    bool plain_stop_[256] = {};  // the bytes that end a run of plain field text
    bool in_buffer_ = false;     // the last views lie in buf_
    bool plain_ascii_ = false;   // the last record next_plain read is all ASCII
    std::vector<std::string_view> views_;  // of the record being copied
    std::vector<std::string> held_;  // fields behind views that the buffer cannot give
};

// True when text is a number or a missing value ("", ".", ".A" to ".Z",
// "._"), as a CSV cell.
bool is_numeric_cell(const std::string &text);

// Reads a cell of a numeric column: a number (with a decimal comma when
// the dialect has one), a missing value, R's NA or one of the dialect's
// --na texts (the last two as the ordinary missing value). False when the
// cell is none of these.
bool parse_cell(std::string_view cell, const CsvDialect &dialect, double *value);

// True when the cell (blanks around ignored) is one of the dialect's --na
// texts, which a character column reads as missing (blank).
bool is_na_cell(std::string_view cell, const CsvDialect &dialect);

// True when name can be written as a plain variable name: a letter or
// underscore, then letters, digits and underscores, at most 32 bytes.
// CSV headers that are not get a name made from them (make_variable_names);
// SQLite and PostgreSQL columns keep theirs, written as name literals.
bool is_plain_name(const std::string &name);

// Reads the header record into vars (numbers; numeric, length 1) with the
// names of make_variable_names, whose renamings go to *renamed when given.
// An empty file is an error.
bool read_csv_header(CsvReader &reader, std::vector<Variable> *vars, std::string *error,
                     std::vector<std::pair<std::string, std::string>> *renamed = nullptr);

// What a scan of the records found besides the variables' types.
struct CsvScan {
    long records = 0;          // records read (blank lines not counted)
    bool invalid_utf8 = false; // a text cell is not valid UTF-8
    bool complete = false;     // every record was read, up to end
    CsvReader::Mark end;       // where reading stopped
    bool halves = false;       // the file was read in two halves at once
};

// The file a scan reads, for a second reader of its far half: its path,
// and its stamp from before the reading began.
struct CsvFile {
    std::string path;
    FileStamp stamp;
};

// Reads every record after the header. A variable whose fixed[k] is false
// gets its type and length from the cells (numeric when every cell reads
// with parse_cell, else character as long as its longest cell, --na texts
// not counted); a fixed one is checked: a cell that is not a number in a
// numeric variable is an error naming line and column. A column of
// numbers made character by texts keeps the first of them and its line
// (Variable::text_line, text_cell). Records with
// another number of fields than the header are an error naming the line;
// blank lines are skipped when there is more than one variable.
// records_read, when given, is called with the records read since its
// last call, every few thousand (the caller's progress). With file (the
// file reader reads), a large file's far half is read by a second thread
// at the same time; everything found, errors included, is what reading
// the records in order finds.
bool scan_csv_records(CsvReader &reader, std::vector<Variable> *vars, const std::vector<bool> &fixed,
                      const CsvDialect &dialect, CsvScan *scan, std::string *error,
                      const std::function<void(long)> &records_read = nullptr, const CsvFile *file = nullptr);

// Header and records of the file at path, nothing fixed, no schema, the
// dialect found from the file. Errors name the file.
bool read_csv_dictionary(const std::string &path, std::vector<Variable> *vars, std::string *error);

// The variable's name as the user writes it: plain, or as a name literal
// 'my var'n (quotes doubled).
std::string written_name(const std::string &name);

}  // namespace host

#endif
