// The row source of a CSV file: records decoded into rows with the
// dictionary's types, checked as they are read.
#include <cerrno>
#include <cstring>
#include <fstream>

#include "host/data/csv.h"
#include "host/data/csv_dialect.h"
#include "host/data/reader.h"
#include "host/files.h"

namespace host {

namespace {

class CsvSource : public RowSource {
public:
    // Reads through file when given, else opens the data set's file (the
    // very file its dictionary was read from, when that is held open).
    CsvSource(const DataSet &ds, std::streambuf *file)
        : ds_(ds),
          file_(file ? std::ifstream() : std::ifstream(ds.pinned ? ds.pinned->path() : ds.path, std::ios::binary)),
          in_(file ? file : file_.rdbuf()), reader_(in_, ds.csv.delimiter), opened_(file || file_.is_open()),
          own_file_(!file)
    {
        reader_.set_latin1(ds.csv.latin1);
    }

    bool start(std::string *error)
    {
        if (!opened_) {
            *error = "cannot open file " + ds_.path + ": " + std::strerror(errno);
            return false;
        }
        std::string why;
        if (reader_.next(&header_, &why) <= 0) {
            *error = "file " + ds_.path + " has lost its header line";
            return false;
        }
        ordinal_ = 0;
        return true;
    }

    // The cells are read straight into the row's texts (a numeric
    // variable's text is its cell, which nothing else reads), so no cell is
    // copied twice.
    int next(Row *row, std::string *error) override
    {
        size_t n = ds_.vars.size();
        std::vector<std::string> &cells = row->text;
        for (;;) {
            std::string why;
            int got = reader_.next(&cells, &why);
            if (got < 0) {
                *error = "file " + ds_.path + ", " + why;
                return -1;
            }
            if (got == 0)
                return 0;
            if (n > 1 && cells.size() == 1 && cells[0].empty())
                continue;
            long line = reader_.record_line();
            if (cells.size() != n) {
                *error = field_count_error(line, cells.size());
                return -1;
            }
            row->num.resize(n);
            for (size_t k = 0; k < n; ++k) {
                const Variable &v = ds_.vars[k];
                if (v.numeric) {
                    if (!parse_cell(cells[k], ds_.csv, &row->num[k])) {
                        *error = "file " + ds_.path + ", line " + std::to_string(line) + ", column " +
                                 std::to_string(k + 1) + " (" + written_name(v.name) + "): '" + cells[k] +
                                 "' is not a number, but the variable is numeric";
                        return -1;
                    }
                } else if (is_na_cell(cells[k], ds_.csv)) {
                    cells[k].clear();
                } else if (static_cast<int>(cells[k].size()) > v.length) {
                    *error = "file " + ds_.path + ", line " + std::to_string(line) + ", column " +
                             std::to_string(k + 1) + " (" + written_name(v.name) + "): the value is longer than " +
                             std::to_string(v.length) + " bytes, the variable's length";
                    return -1;
                }
            }
            if (ordinal_ >= 0)
                ++ordinal_;
            return 1;
        }
    }

    // Only the field count is checked: the cells are decoded and checked
    // when the rows are read. The dictionary scan's count answers without
    // reading when it covers the rows left of a file that is unchanged.
    int count_rest(int64_t *count, std::string *error) override
    {
        if (count_from_tally(count))
            return 0;
        size_t n = ds_.vars.size();
        for (;;) {
            std::string why;
            int got = reader_.next(&views_, &why);
            if (got < 0) {
                *error = "file " + ds_.path + ", " + why;
                return -1;
            }
            if (got == 0)
                return 0;
            if (n > 1 && views_.size() == 1 && views_[0].empty())
                continue;
            if (views_.size() != n) {
                *error = field_count_error(reader_.record_line(), views_.size());
                return -1;
            }
            ++*count;
            if (ordinal_ >= 0)
                ++ordinal_;
        }
    }

    Mark mark() const override
    {
        CsvReader::Mark m = reader_.mark();
        return Mark{m.offset, m.line, ordinal_};
    }

    bool seek(const Mark &m, std::string *error) override
    {
        if (!reader_.seek(CsvReader::Mark{m.offset, m.line})) {
            *error = "file " + ds_.path + " cannot be read again from line " + std::to_string(m.line);
            ordinal_ = -1;
            return false;
        }
        ordinal_ = m.ordinal;
        return true;
    }

private:
    std::string field_count_error(long line, size_t fields) const
    {
        return "file " + ds_.path + ", line " + std::to_string(line) + " has " + std::to_string(fields) +
               (fields == 1 ? " field" : " fields") + ", but the header names " + std::to_string(ds_.vars.size()) +
               " variables";
    }

    // Adds the rows after the ordinal_ first to *count and moves to the end
    // of the file, as reading them would; false, with nothing changed, when
    // the scan's count may not hold for them.
    bool count_from_tally(int64_t *count)
    {
        const CsvTally &tally = ds_.tally;
        if (!own_file_ || !tally.complete || ordinal_ < 0 || ordinal_ > tally.records)
            return false;
        FileStamp now;
        if (!file_stamp(ds_.pinned ? ds_.pinned->path() : ds_.path, &now) || !(now == tally.stamp))
            return false;
        if (!reader_.seek(CsvReader::Mark{tally.end_offset, tally.end_line}))
            return false;
        *count += tally.records - ordinal_;
        ordinal_ = tally.records;
        return true;
    }

    const DataSet &ds_;
    std::ifstream file_;
    std::istream in_;
    CsvReader reader_;
    bool opened_;
    bool own_file_;        // the file was opened here, by the path the scan read
    int64_t ordinal_ = -1; // rows delivered since the header; -1: not known
    std::vector<std::string> header_;
    std::vector<std::string_view> views_;
};

}  // namespace

std::unique_ptr<RowSource> open_csv_source(const DataSet &ds, std::string *error)
{
    return open_csv_source(ds, nullptr, error);
}

std::unique_ptr<RowSource> open_csv_source(const DataSet &ds, std::streambuf *file, std::string *error)
{
    auto source = std::make_unique<CsvSource>(ds, file);
    if (!source->start(error))
        return nullptr;
    return source;
}

}  // namespace host
