// CSV row source, BY groups and read lists.
#include "host/data/reader.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "host/data/csv.h"
#include "host/data/csv_dialect.h"
#include "host/data/postgres.h"
#include "host/data/sqlite.h"
#include "host/data/values.h"
#include "host/files.h"
#include "host/runtime.h"
#include "host/parser/by_list.h"
#include "host/text.h"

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

int RowSource::count_rest(int64_t *count, std::string *error)
{
    Row row;
    for (;;) {
        int got = next(&row, error);
        if (got <= 0)
            return got;
        ++*count;
    }
}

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

DataReader::DataReader(DataSet &ds) : ds_(ds)
{
    if (!ds.by)
        return;
    check_order_ = !ds.by->notsorted;
    for (const parser::ByVariable &b : ds.by->vars) {
        if (b.number < 1 || static_cast<size_t>(b.number) > ds.vars.size())
            continue;
        by_.push_back(static_cast<size_t>(b.number - 1));
        descending_.push_back(b.descending);
        if (b.notsorted)
            check_order_ = false;
    }
}

DataReader::~DataReader() = default;

bool DataReader::open(std::string *error)
{
    std::string why;
    source_ = ds_.table.empty()           ? open_csv_source(ds_, &why)
              : is_postgres_url(ds_.path) ? open_postgres_source(ds_, &why)
                                          : open_sqlite_source(ds_, &why);
    if (!source_) {
        *error = "data set " + ds_.name + " cannot be read: " + why;
        return false;
    }
    if (!settle_order(error)) {
        source_.reset();
        return false;
    }
    return true;
}

std::string DataReader::formatted(const Row &row, size_t k, int width) const
{
    const Variable &v = ds_.vars[k];
    std::string s;
    if (v.numeric) {
        s = format_number(v.format, row.num[k]);
        if (width > 0 && static_cast<int>(s.size()) < width)
            s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    } else {
        int w = format_width(v.format, false);
        s = format_text(v.format, row.text[k], w > 0 ? w : v.length);
    }
    if (width > 0)
        s.resize(static_cast<size_t>(width), ' ');
    return s;
}

std::vector<std::string> DataReader::key_of(const Row &row) const
{
    std::vector<std::string> key;
    key.reserve(by_.size());
    for (size_t k : by_)
        key.push_back(formatted(row, k, 0));
    return key;
}

int DataReader::advance(std::string *error)
{
    int got = source_->next(&pending_, error);
    if (got < 0) {
        *error = "data set " + ds_.name + " cannot be read: " + *error;
        have_pending_ = false;
        return -1;
    }
    have_pending_ = got == 1;
    if (have_pending_) {
        pending_obs_ = ++read_count_;
        if (!by_.empty())
            pending_key_ = key_of(pending_);
    }
    return got;
}

size_t DataReader::misplaced_by(const Row &before, const Row &after) const
{
    for (size_t i = 0; i < by_.size(); ++i) {
        size_t k = by_[i];
        int c = ds_.vars[k].numeric ? compare_numbers(before.num[k], after.num[k])
                                    : trim_right_view(before.text[k]).compare(trim_right_view(after.text[k]));
        if (c == 0)
            continue;
        return (descending_[i] ? -c : c) < 0 ? by_.size() : i;
    }
    return by_.size();
}

std::string DataReader::disorder_text(const Row &before, const Row &after, size_t i, long obs) const
{
    size_t k = by_[i];
    std::string name = written_name(ds_.vars[k].name);
    return name + (descending_[i] ? " (DESCENDING)" : "") + ": observation " + std::to_string(obs) + " (" + name +
           "=" + trim(formatted(after, k, 0)) + ") follows observation " + std::to_string(obs - 1) + " (" + name +
           "=" + trim(formatted(before, k, 0)) + ")";
}

bool DataReader::in_order(const Row &before, const Row &after, long obs, std::string *error) const
{
    size_t i = misplaced_by(before, after);
    if (i == by_.size())
        return true;
    *error = "data set " + ds_.name + " is not sorted by the BY variable " + disorder_text(before, after, i, obs) +
             "; sort the data set or add NOTSORTED to the BY statement";
    return false;
}

int DataReader::next_group(std::string *error)
{
    if (!source_ && !open(error))
        return -1;
    if (!started_) {
        started_ = true;
        if (advance(error) < 0)
            return -1;
    } else {
        while (in_group_ && have_pending_ && pending_key_ == group_key_) {
            std::swap(current_, pending_);
            have_current_ = true;
            if (advance(error) < 0)
                return -1;
        }
    }
    if (!have_pending_) {
        in_group_ = false;
        return 0;
    }
    if (in_group_ && check_order_ && have_current_ && !in_order(current_, pending_, pending_obs_, error)) {
        in_group_ = have_pending_ = false;
        return -1;
    }
    group_key_ = pending_key_;
    start_row_ = pending_;
    start_obs_ = pending_obs_;
    start_mark_ = source_->mark();
    source_->keep(start_mark_);
    in_group_ = true;
    return 1;
}

int DataReader::read(const Row **row, std::string *error)
{
    *row = nullptr;
    if (!in_group_ || !have_pending_ || pending_key_ != group_key_)
        return 0;
    std::swap(current_, pending_);
    have_current_ = true;
    if (advance(error) < 0)
        return -1;
    *row = &current_;
    return 0;
}

int DataReader::count_group(int64_t *count, std::string *error)
{
    *count = 0;
    if (!by_.empty()) {
        const Row *row = nullptr;
        for (;;) {
            if (read(&row, error) < 0)
                return -1;
            if (!row)
                return 0;
            ++*count;
        }
    }
    // Without BY variables the group holds every observation left.
    if (!in_group_ || !have_pending_)
        return 0;
    *count = 1;
    have_pending_ = false;
    if (source_->count_rest(count, error) < 0) {
        *error = "data set " + ds_.name + " cannot be read: " + *error;
        return -1;
    }
    return 0;
}

bool DataReader::rewind_group(std::string *error)
{
    if (!in_group_)
        return true;
    if (!source_->seek(start_mark_, error)) {
        *error = "data set " + ds_.name + " cannot be read: " + *error;
        return false;
    }
    pending_ = start_row_;
    pending_key_ = group_key_;
    pending_obs_ = read_count_ = start_obs_;
    have_pending_ = true;
    return true;
}

std::vector<std::pair<std::string, std::string>> DataReader::by_values() const
{
    std::vector<std::pair<std::string, std::string>> out;
    if (!in_group_)
        return out;
    for (size_t i = 0; i < by_.size() && i < group_key_.size(); ++i)
        out.emplace_back(written_name(ds_.vars[by_[i]].name), trim(group_key_[i]));
    return out;
}

std::string DataReader::by_line() const
{
    std::string line;
    for (auto &nv : by_values())
        line += (line.empty() ? "" : " ") + nv.first + "=" + nv.second;
    return line;
}

ReadList *DataReader::make_list()
{
    lists_.push_back(std::make_unique<ReadList>());
    lists_.back()->owner = this;
    lists_.back()->nvars = ds_.vars.size();
    return lists_.back().get();
}

namespace {

// t cut or blank-padded to len bytes at dest.
void put_padded(char *dest, size_t len, const std::string &t)
{
    size_t n = t.size() < len ? t.size() : len;
    if (len == 8 || len == 16) {
        // One or two units, the usual length of a category's text: built
        // in place and stored whole. Short values (this and the next case)
        // are most values, and a library call costs more than the copy.
        char unit[16];
        std::memset(unit, ' ', sizeof unit);
        for (size_t k = 0; k < n; ++k)
            unit[k] = t[k];
        std::memcpy(dest, unit, 8);
        if (len == 16)
            std::memcpy(dest + 8, unit + 8, 8);
        return;
    }
    if (len < 8) {
        for (size_t k = 0; k < n; ++k)
            dest[k] = t[k];
        for (size_t k = n; k < len; ++k)
            dest[k] = ' ';
        return;
    }
    std::memcpy(dest, t.data(), n);
    std::memset(dest + n, ' ', len - n);
}

}  // namespace

void DataReader::fetch(const ReadList &list, const Row &row) const
{
    for (const ReadItem &item : list.items) {
        if (item.length <= 0 || !item.dest)
            continue;
        size_t len = static_cast<size_t>(item.length);
        const Variable &v = ds_.vars[static_cast<size_t>(item.var)];
        if (item.formatted && !v.numeric && v.format.kind == Format::Kind::None) {
            put_padded(item.dest, len, row.text[static_cast<size_t>(item.var)]);
        } else if (item.formatted) {
            std::string s = formatted(row, static_cast<size_t>(item.var), item.length);
            std::memcpy(item.dest, s.data(), len);
        } else if (v.numeric) {
            double value = row.num[static_cast<size_t>(item.var)];
            std::memcpy(item.dest, &value, len < sizeof value ? len : sizeof value);
        } else {
            put_padded(item.dest, len, row.text[static_cast<size_t>(item.var)]);
        }
    }
}

DataReader *reader_of(DataSet &ds, std::string *error)
{
    if (!ds.reader)
        ds.reader = std::make_shared<DataReader>(ds);
    if (!ds.reader->is_open() && !ds.reader->open(error))
        return nullptr;
    return ds.reader.get();
}

}  // namespace host
