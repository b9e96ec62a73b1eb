// The scan of a CSV file's records that infers its variables' types and
// lengths.
//
// Every cell is looked at once. A large file is read in two halves at the
// same time, the far half by a second thread from the first line end after
// the middle. That line end is only a place to start when it ends a record,
// which the near half's reader proves by stopping exactly there (a quoted
// field holding a line break would carry it past). When it does not, or
// when the far half met something whose report depends on what came
// before it (a malformed record, an overlong cell), the near half's reader
// goes on to the end as if it were alone and the far half's findings are
// dropped: the outcome is always that of one reading in order.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <thread>

#include "host/data/csv.h"
#include "host/data/csv_dialect.h"
#include "host/data/values.h"
#include "host/text.h"

namespace host {

namespace {

// Smaller files are read in one piece: a thread costs more than it saves
// (a megabyte of records takes some milliseconds to read, a thread's start
// a tenth of one).
constexpr uint64_t kSplitBytes = uint64_t{1} << 20;
// How far past the middle a line end is looked for.
constexpr size_t kSplitSearch = size_t{1} << 20;
constexpr uint64_t kNoStop = std::numeric_limits<uint64_t>::max();
// Records read between two reports of the count to the caller.
constexpr long kRecordsPerTelling = 4096;

std::string column_text(const std::vector<Variable> &vars, size_t k)
{
    return "column " + std::to_string(k + 1) + " (" + written_name(vars[k].name) + ")";
}

// False when the cell cannot read as a number that is not missing: its
// first character after blanks starts no number (a decimal comma
// included). Text columns are mostly such cells, and this spares them a
// full parse each.
bool could_be_number(std::string_view cell)
{
    // Only the first character after leading blanks decides: the cell's
    // end is never looked at.
    size_t b = 0;
    while (b < cell.size() && (cell[b] == ' ' || cell[b] == '\t'))
        ++b;
    if (b == cell.size())
        return false;
    char c = cell[b];
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',';
}

// What a run of records showed of the variables being inferred (the types
// and lengths themselves are kept in the variables).
struct RunFindings {
    RunFindings(size_t nvars, bool joined)
        : has_number(nvars), first_text(nvars), first_line(nvars), any_number(joined ? nvars : 0),
          long_number(joined ? nvars : 0), joined(joined)
    {
    }
    std::vector<char> has_number;         // a number after the variable's first text
    std::vector<std::string> first_text;  // that first text, and its line
    std::vector<long> first_line;
    // For a run that is joined to the one before it: a number anywhere in
    // the run, and a cell longer than a text may be while the variable was
    // still numeric here (not an error here, but one if the run before
    // made it text).
    std::vector<char> any_number, long_number;
    bool joined;
    long records = 0;  // records counted (blank lines not)
    long read = 0;     // records read, blank lines included
    bool invalid_utf8 = false;
    bool complete = false;  // the run ended at the end of the file
    CsvReader::Mark end;    // where the run stopped
};

// Reads records into run until the end of the file or until the next one
// starts at or past stop. False with *error at a malformed record, or when
// cancel is set (error then left as it is).
bool scan_run(CsvReader &reader, std::vector<Variable> *vars, const std::vector<char> &infer,
              const CsvDialect &dialect, RunFindings *run, std::string *error,
              const std::function<void(long)> *records_read, uint64_t stop, const std::atomic<bool> *cancel)
{
    std::vector<std::string_view> fields;
    double number;
    // The records read are told in batches: a call per record would cost
    // more than splitting the record.
    long untold = 0;
    struct Tell {
        const std::function<void(long)> *to;
        long *untold;
        ~Tell()
        {
            if (to && *untold > 0)
                (*to)(*untold);
        }
    } tell{records_read, &untold};
    for (;;) {
        if (reader.mark().offset >= stop) {
            run->end = reader.mark();
            return true;
        }
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        int got = reader.next(&fields, error);
        if (got < 0)
            return false;
        if (got == 0) {
            run->complete = true;
            run->end = reader.mark();
            return true;
        }
        ++run->read;
        if (records_read && ++untold == kRecordsPerTelling) {
            (*records_read)(untold);
            untold = 0;
        }
        if (vars->size() > 1 && fields.size() == 1 && fields[0].empty())
            continue;
        ++run->records;
        long line = reader.record_line();
        const bool ascii = reader.views_ascii();
        if (fields.size() != vars->size()) {
            *error = "line " + std::to_string(line) + " has " + std::to_string(fields.size()) +
                     (fields.size() == 1 ? " field" : " fields") + ", but the header names " +
                     std::to_string(vars->size()) + " variables";
            return false;
        }
        for (size_t k = 0; k < fields.size(); ++k) {
            Variable &v = (*vars)[k];
            std::string_view cell = fields[k];
            if (infer[k]) {
                if (v.numeric && !parse_cell(cell, dialect, &number)) {
                    v.numeric = false;
                    run->first_line[k] = line;
                    run->first_text[k] = std::string(cell);
                } else if (v.numeric && run->joined) {
                    if (!run->any_number[k] && could_be_number(cell) && missing_kind(number) == 0)
                        run->any_number[k] = true;
                    if (cell.size() > kMaxTextBytes)
                        run->long_number[k] = true;
                }
                if (!v.numeric && !run->has_number[k] && could_be_number(cell) &&
                    parse_cell(cell, dialect, &number) && missing_kind(number) == 0)
                    run->has_number[k] = true;
                if (!v.numeric && !run->invalid_utf8 && !ascii && !is_valid_utf8(cell, false))
                    run->invalid_utf8 = true;
                if (cell.size() > kMaxTextBytes && !v.numeric) {
                    *error = "line " + std::to_string(line) + ", " + column_text(*vars, k) + ": the value is " +
                             std::to_string(cell.size()) + " bytes long; a character value may have at most " +
                             std::to_string(kMaxTextBytes) + " bytes";
                    return false;
                }
                if (static_cast<int>(cell.size()) > v.length && !is_na_cell(cell, dialect))
                    v.length = static_cast<int>(cell.size());
            } else if (v.numeric) {
                if (!parse_cell(cell, dialect, &number)) {
                    *error = "line " + std::to_string(line) + ", " + column_text(*vars, k) + ": '" + std::string(cell) +
                             "' is not a number, but the variable is numeric";
                    return false;
                }
            } else if (static_cast<int>(cell.size()) > v.length && !is_na_cell(cell, dialect)) {
                *error = "line " + std::to_string(line) + ", " + column_text(*vars, k) + ": the value is " +
                         std::to_string(cell.size()) + " bytes long, but the variable's length is " +
                         std::to_string(v.length);
                return false;
            }
        }
    }
}

// The far half of a file, read by its own thread from a record start
// (line 1 of the run is the line the far half starts on).
struct FarHalf {
    FarHalf(std::vector<Variable> start_vars, size_t nvars) : vars(std::move(start_vars)), run(nvars, true) {}
    std::ifstream in;
    std::unique_ptr<CsvReader> reader;
    std::vector<Variable> vars;
    RunFindings run;
    std::string error;
    bool ok = false;
    std::atomic<bool> cancel{false};
    std::thread thread;
};

// Where the far half of file starts for reader (at the start of the
// records): just after the first line end past the middle of the records;
// 0 when the file is not worth splitting or has no such line end. *far is
// then opened there.
uint64_t far_half_start(const CsvFile &file, const CsvReader &reader, FarHalf *far)
{
    const uint64_t first = reader.mark().offset;
    const auto size = static_cast<uint64_t>(file.stamp.size);
    if (file.stamp.size < 0 || size < kSplitBytes || size <= first)
        return 0;
    const uint64_t middle = first + (size - first) / 2;
    far->in.open(file.path, std::ios::binary);
    far->in.seekg(static_cast<std::streamoff>(middle));
    // A piece at a time: the line end is mostly within a few bytes.
    char piece[4096];
    uint64_t newline = kNoStop;
    for (size_t searched = 0; newline == kNoStop && searched < kSplitSearch && far->in;) {
        far->in.read(piece, static_cast<std::streamsize>(sizeof piece));
        const auto got = static_cast<size_t>(far->in.gcount());
        if (const void *at = std::memchr(piece, '\n', got))
            newline = searched + static_cast<size_t>(static_cast<const char *>(at) - piece);
        searched += got;
        if (got == 0)
            break;
    }
    if (newline == kNoStop || newline >= kSplitSearch)
        return 0;
    const uint64_t split = middle + newline + 1;
    if (split >= size)
        return 0;
    far->in.clear();
    far->in.seekg(0);
    far->reader = std::make_unique<CsvReader>(far->in, reader.delimiter());
    far->reader->set_latin1(reader.latin1());
    if (!far->reader->seek(CsvReader::Mark{split, 1}))
        return 0;
    return split;
}

// Adds the far half's findings to the near half's, as if one run had read
// both; false, with nothing changed, when they cannot be joined.
bool join_far_half(const FarHalf &far, const std::vector<char> &infer, std::vector<Variable> *vars, RunFindings *near)
{
    const RunFindings &run = far.run;
    for (size_t k = 0; k < vars->size(); ++k) {
        if (infer[k] && !(*vars)[k].numeric && run.long_number[k])
            return false;
    }
    // The far half's line 1 is the line its first record starts on.
    const long base = near->end.line - 1;
    for (size_t k = 0; k < vars->size(); ++k) {
        if (!infer[k])
            continue;
        Variable &v = (*vars)[k];
        const Variable &w = far.vars[k];
        const bool text_before = !v.numeric;
        near->has_number[k] = near->has_number[k] || run.has_number[k] || (text_before && run.any_number[k]);
        if (!text_before && !w.numeric) {
            near->first_text[k] = run.first_text[k];
            near->first_line[k] = base + run.first_line[k];
        }
        v.numeric = v.numeric && w.numeric;
        v.length = std::max(v.length, w.length);
    }
    near->records += run.records;
    near->read += run.read;
    near->invalid_utf8 = near->invalid_utf8 || run.invalid_utf8;
    near->complete = true;
    near->end = CsvReader::Mark{run.end.offset, base + run.end.line};
    return true;
}

}  // namespace

bool scan_csv_records(CsvReader &reader, std::vector<Variable> *vars, const std::vector<bool> &fixed,
                      const CsvDialect &dialect, CsvScan *scan, std::string *error,
                      const std::function<void(long)> &records_read, const CsvFile *file)
{
    const size_t nvars = vars->size();
    // Bytes rather than bits: these are read for every cell.
    std::vector<char> infer(nvars);
    for (size_t k = 0; k < nvars; ++k)
        infer[k] = k >= fixed.size() || !fixed[k];
    RunFindings near(nvars, false);
    near.invalid_utf8 = scan->invalid_utf8;
    const std::function<void(long)> *progress = records_read ? &records_read : nullptr;

    // --na texts may be anything, so a numeric column's cells could be
    // text whose encoding a reading in order would check: no split then.
    std::unique_ptr<FarHalf> far;
    uint64_t split = 0;
    if (file && dialect.na.empty()) {
        far = std::make_unique<FarHalf>(*vars, nvars);
        split = far_half_start(*file, reader, far.get());
        if (split) {
            FarHalf *f = far.get();
            f->thread = std::thread([f, &infer, &dialect] {
                try {
                    f->ok = scan_run(*f->reader, &f->vars, infer, dialect, &f->run, &f->error, nullptr, kNoStop,
                                     &f->cancel);
                } catch (...) {
                    f->ok = false;
                }
            });
        }
    }
    bool ok;
    try {
        ok = scan_run(reader, vars, infer, dialect, &near, error, progress, split ? split : kNoStop, nullptr);
    } catch (...) {
        if (split) {
            far->cancel = true;
            far->thread.join();
        }
        throw;
    }
    if (split) {
        if (!ok)
            far->cancel = true;
        far->thread.join();
        // The second reader opened the file by its path: it read the same
        // bytes only if the path still leads to the file unchanged.
        FileStamp now;
        if (ok && !near.complete && near.end.offset == split && far->ok && far->run.complete &&
            file_stamp(file->path, &now) && now == file->stamp && join_far_half(*far, infer, vars, &near)) {
            scan->halves = true;
            if (progress)
                records_read(far->run.read);
        }
        far.reset();
    }
    if (ok && !near.complete)
        ok = scan_run(reader, vars, infer, dialect, &near, error, progress, kNoStop, nullptr);
    if (!ok)
        return false;
    for (size_t k = 0; k < nvars; ++k) {
        Variable &v = (*vars)[k];
        if (v.numeric)
            v.length = 8;
        else if (infer[k] && near.has_number[k]) {
            v.text_line = near.first_line[k];
            v.text_cell = near.first_text[k];
        }
    }
    scan->records += near.records;
    scan->invalid_utf8 = near.invalid_utf8;
    scan->complete = near.complete;
    scan->end = near.end;
    return true;
}

}  // namespace host
