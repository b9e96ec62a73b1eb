// BY groups and read lists over a row source.
#include "host/data/reader.h"

#include <cstring>

#include "host/data/csv.h"
#include "host/data/postgres.h"
#include "host/data/sqlite.h"
#include "host/data/values.h"
#include "host/runtime.h"
#include "host/parser/by_list.h"
#include "host/text.h"

namespace host {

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
    if (len <= 16) {
        // Up to two units, the usual length of a category's text: padded
        // in place and stored by fixed-size moves. Short values are most
        // values, and a library call costs more than the copy.
        char unit[16];
        std::memset(unit, ' ', sizeof unit);
        copy_short(unit, t.data(), n);
        copy_short(dest, unit, len);
        return;
    }
    std::memcpy(dest, t.data(), n);
    std::memset(dest + n, ' ', len - n);
}

}  // namespace

void DataReader::add_item(ReadList *list, ReadItem item) const
{
    const Variable &v = ds_.vars[static_cast<size_t>(item.var)];
    if (v.numeric)
        item.move = item.formatted ? ReadMove::Formatted : ReadMove::Number;
    else
        item.move = item.formatted && v.format.kind != Format::Kind::None ? ReadMove::Formatted : ReadMove::Padded;
    list->items.push_back(item);
}

void DataReader::fetch(const ReadList &list, const Row &row) const
{
    for (const ReadItem &item : list.items) {
        const auto k = static_cast<size_t>(item.var);
        const auto len = static_cast<size_t>(item.length);
        switch (item.move) {
        case ReadMove::Padded:
            put_padded(item.dest, len, row.text[k]);
            break;
        case ReadMove::Number: {
            const double value = row.num[k];
            std::memcpy(item.dest, &value, len < sizeof value ? len : sizeof value);
            break;
        }
        case ReadMove::Formatted: {
            const std::string s = formatted(row, k, item.length);
            std::memcpy(item.dest, s.data(), len);
            break;
        }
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
