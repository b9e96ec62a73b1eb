// BY groups and read lists over a row source.
#include "host/data/reader.h"

#include <cstdint>
#include <cstring>

#include "host/data/csv.h"
#include "host/data/postgres.h"
#include "host/data/sqlite.h"
#include "host/data/values.h"
#include "host/runtime.h"
#include "host/parser/by_list.h"
#include "host/text.h"

namespace host {

// The default reads and decodes every remaining row through next(). It stops at the first result
// that is not positive and returns it: 0 at the end, -1 on error. *count is added to, not reset,
// so the caller's starting value is kept.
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

// The place index is *count itself, so the i-th row read goes into place i. The result is 1
// whenever max rows were moved, even if the source has nothing left, and max 0 returns 1 without
// reading.
int RowSource::next_fetched(const RowFetch &fetch, size_t max, size_t *count, std::string *error)
{
    Row row;
    for (*count = 0; *count < max; ++*count) {
        int got = next(&row, error);
        if (got <= 0)
            return got;
        fetch.from_row(row, *count);
    }
    return 1;
}

namespace {

// The formatted text of a value of v (its text, or its number when v is
// numeric), width wide (0: the variable's format width, or its length for
// an unformatted text).
std::string formatted_value(const Variable &v, std::string_view text, double num, int width)
{
    // A number is right-aligned by padding on the left up to width, then resized to exactly width.
    // So width 5 turns "3.14" into " 3.14" and cuts "123456" to "12345". A text is formatted at
    // the format's width, or at its length when the format gives none, and then cut or
    // blank-padded on the right.
    std::string s;
    if (v.numeric) {
        s = format_number(v.format, num);
        if (width > 0 && static_cast<int>(s.size()) < width)
            s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    } else {
        int w = format_width(v.format, false);
        s = format_text(v.format, text, w > 0 ? w : v.length);
    }
    if (width > 0)
        s.resize(static_cast<size_t>(width), ' ');
    return s;
}

// t cut or blank-padded to len bytes at dest.
void put_padded(char *dest, size_t len, std::string_view t)
{
    // n is the number of bytes copied, and the rest up to len is blanks. For example, len 8 and
    // "abc" give "abc" followed by five blanks.
    size_t n = t.size() < len ? t.size() : len;
    if (len <= 16) {
        // Up to two units, the usual length of a category's text: short
        // values are most values, and a library call costs more than the
        // copy.
        put_padded_short(dest, len, t.data(), n);
        return;
    }
    std::memcpy(dest, t.data(), n);
    std::memset(dest + n, ' ', len - n);
}

// Moves one value of variable v (its text, or its number when v is
// numeric) to dest as item says.
void move_value(const Variable &v, const ReadItem &item, char *dest, std::string_view text, double num)
{
    // item.move was chosen by add_item, so no type test is needed here. Number copies at most the
    // 8 bytes of a double, keeping its leading bytes when the item is shorter. Formatted relies on
    // formatted_value returning exactly item.length bytes when the length is positive.
    const auto len = static_cast<size_t>(item.length);
    switch (item.move) {
    case ReadMove::Padded:
        put_padded(dest, len, text);
        break;
    case ReadMove::Number:
        std::memcpy(dest, &num, len < sizeof num ? len : sizeof num);
        break;
    case ReadMove::Formatted: {
        const std::string s = formatted_value(v, text, num, item.length);
        std::memcpy(dest, s.data(), len);
        break;
    }
    }
}

}  // namespace

// All earlier state is cleared first, so a RowFetch can be bound again. A place must start at or
// after origin, and its length must fit in the stride bytes from there. With stride 32, a place at
// origin+24 fits a length of 8 but fails with 9. at-from is only subtracted once at >= from has
// been checked, so it cannot wrap.
bool RowFetch::bind(const DataSet &ds, const ReadList &list, const char *origin, char *block, size_t stride)
{
    ds_ = &ds;
    list_ = &list;
    block_ = block;
    stride_ = stride;
    offsets_.clear();
    image_offsets_.clear();
    twins_.clear();
    image_bytes_ = 0;
    // Compared as addresses: the places and origin are the caller's.
    const auto from = reinterpret_cast<uintptr_t>(origin);
    for (const ReadItem &item : list.items) {
        const auto at = reinterpret_cast<uintptr_t>(item.dest);
        const auto len = static_cast<size_t>(item.length);
        if (at < from || at - from > stride || len > stride - (at - from))
            return false;
        offsets_.push_back(at - from);
        // Only items before this one are searched, because offsets_ already holds the current
        // item, and the first match wins. If the items are [x raw 8, y, x raw 8], the third item's
        // twin is 0. It shares offset 0 in the image, and image_bytes_ grows only by 8 plus y's
        // length.
        int twin = -1;
        for (size_t j = 0; j + 1 < offsets_.size() && twin < 0; ++j) {
            const ReadItem &other = list.items[j];
            if (other.var == item.var && other.move == item.move && other.length == item.length)
                twin = static_cast<int>(j);
        }
        twins_.push_back(twin);
        if (twin >= 0) {
            image_offsets_.push_back(image_offsets_[static_cast<size_t>(twin)]);
        } else {
            image_offsets_.push_back(image_bytes_);
            image_bytes_ += len;
        }
    }
    return true;
}

// Moving block_ by rows strides makes place 0 of the copy the same as place rows of this one.
// read_block uses this to fill the rest of a block after the rows it already filled.
RowFetch RowFetch::after(size_t rows) const
{
    RowFetch moved = *this;
    moved.block_ += rows * stride_;
    return moved;
}

// A numeric variable gets an empty text and a text variable gets 0.0. Only the member of row that
// matches the variable's type is ever read.
void RowFetch::from_row(const Row &row, size_t place) const
{
    for (size_t j = 0; j < list_->items.size(); ++j) {
        const ReadItem &item = list_->items[j];
        const auto k = static_cast<size_t>(item.var);
        const Variable &v = ds_->vars[k];
        move_value(v, item, this->place(place, j), v.numeric ? std::string_view() : row.text[k],
                   v.numeric ? row.num[k] : 0.0);
    }
}

// texts covers every variable, numeric ones included, so texts[k] is always valid here.
void RowFetch::from_cells(const std::string_view *texts, const double *nums, size_t place) const
{
    for (size_t j = 0; j < list_->items.size(); ++j) {
        const ReadItem &item = list_->items[j];
        const auto k = static_cast<size_t>(item.var);
        move_value(ds_->vars[k], item, this->place(place, j), texts[k], nums[k]);
    }
}

// The loops below keep the list's arrays in locals: the bytes they store
// could alias anything, and would make the compiler read them again for
// every item.
void RowFetch::to_image(const std::string_view *texts, const double *nums, char *image, bool slack) const
{
    const ReadItem *items = list_->items.data();
    const size_t *offsets = image_offsets_.data();
    const int *twins = twins_.data();
    const Variable *vars = ds_->vars.data();
    // Items lie in the image in list order, so a short text written 16
    // bytes wide is overwritten past its length by the items after it.
    for (size_t j = 0, n = list_->items.size(); j < n; ++j) {
        // A twin's bytes are already in the image at the offset it shares with its earlier item.
        if (twins[j] >= 0)
            continue;
        const ReadItem &item = items[j];
        const auto k = static_cast<size_t>(item.var);
        const std::string_view text = texts[k];
        // The wide write is used only for unformatted texts of at most 16 bytes that are not
        // empty. An empty text goes through move_value so that its place is fully blank-filled.
        if (slack && item.move == ReadMove::Padded && item.length <= 16 && !text.empty()) {
            const size_t len = static_cast<size_t>(item.length);
            put_padded_wide(image + offsets[j], text.data(), text.size() < len ? text.size() : len);
        } else {
            move_value(vars[k], item, image + offsets[j], text, nums[k]);
        }
    }
}

// Each image is image_bytes_ long and follows the one before it; image r fills the places of row
// first + r. Twins read their shared image offset, so both of their places receive the same bytes.
void RowFetch::from_images(const char *images, size_t rows, size_t first) const
{
    const ReadItem *items = list_->items.data();
    const size_t *offsets = offsets_.data();
    const size_t *image_offsets = image_offsets_.data();
    const size_t n = list_->items.size();
    char *row = block_ + first * stride_;
    for (size_t r = 0; r < rows; ++r, row += stride_, images += image_bytes_) {
        for (size_t j = 0; j < n; ++j) {
            const auto len = static_cast<size_t>(items[j].length);
            if (len <= 16)
                copy_short(row + offsets[j], images + image_offsets[j], len);
            else
                std::memcpy(row + offsets[j], images + image_offsets[j], len);
        }
    }
}

// BY numbers are 1-based, and a number outside the data set's variables is skipped. Order checking
// is off when the statement or any one BY variable says NOTSORTED. descending_ stays parallel to
// by_.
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

// An empty table means a CSV file; otherwise the path picks PostgreSQL or SQLite. If settle_order
// fails, the source is dropped so is_open() stays false and a later call tries to open again.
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
    return formatted_value(v, v.numeric ? std::string_view() : row.text[k], v.numeric ? row.num[k] : 0.0, width);
}

// Keys hold formatted values at width 0, so rows whose raw values format the same way fall into
// one group.
std::vector<std::string> DataReader::key_of(const Row &row) const
{
    std::vector<std::string> key;
    key.reserve(by_.size());
    for (size_t k : by_)
        key.push_back(formatted(row, k, 0));
    return key;
}

// read_count_ counts the rows read so far, which makes pending_obs_ the 1-based ordinal of the
// pending row. Source errors get the data set's name put in front of them.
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
        // pending_key_ is still the key of the row before (current_): most
        // rows have its BY values, and formatting them again would cost
        // more than the rest of reading them.
        if (!by_.empty() && !(have_current_ && same_by_values(current_, pending_)))
            pending_key_ = key_of(pending_);
    }
    return got;
}

// Numbers are compared by their bytes. A value that is equal but stored with different bits only
// costs formatting the key again.
bool DataReader::same_by_values(const Row &a, const Row &b) const
{
    for (size_t k : by_) {
        if (ds_.vars[k].numeric ? std::memcmp(&a.num[k], &b.num[k], sizeof(double)) != 0 : a.text[k] != b.text[k])
            return false;
    }
    return true;
}

// The first BY variable whose values differ decides the result; texts are compared without their
// trailing blanks. DESCENDING flips the sign. For example, with ascending text, "M" before "F"
// compares positive, and that variable's position is returned.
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

// obs is the later row's ordinal; the rows compared are consecutive, so the earlier one is obs-1.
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

// The flag is cleared before reading, so an error is not followed by a second read from this same
// place.
bool DataReader::settle_pending(std::string *error)
{
    if (!pending_in_source_)
        return true;
    pending_in_source_ = false;
    return advance(error) >= 0;
}

// The source is opened on the first call, and that call only reads the first row. Later calls
// first skip what the group has left. Each skipped row passes through current_, which leaves the
// group's last row there for the order check against the next group's first row. The order check
// only runs at a group boundary, while in_group_ still refers to the group just left.
int DataReader::next_group(std::string *error)
{
    if (!source_ && !open(error))
        return -1;
    if (!settle_pending(error))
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
    // mark() is taken after the first row has been read, so it points just past that row.
    // rewind_group puts back start_row_ as pending_ and continues reading from this mark.
    group_key_ = pending_key_;
    start_row_ = pending_;
    start_obs_ = pending_obs_;
    start_mark_ = source_->mark();
    source_->keep(start_mark_);
    in_group_ = true;
    return 1;
}

// The end of the group is signalled by a null *row, not by the return value. The delivered row
// stays in current_, so the pointer holds until the next read or advance.
int DataReader::read(const Row **row, std::string *error)
{
    *row = nullptr;
    if (!settle_pending(error))
        return -1;
    if (!in_group_ || !have_pending_ || pending_key_ != group_key_)
        return 0;
    std::swap(current_, pending_);
    have_current_ = true;
    if (advance(error) < 0)
        return -1;
    *row = &current_;
    return 0;
}

// With BY variables each row goes through read(), because the following row has to be read ahead
// and compared.
int DataReader::read_block(const RowFetch &fetch, size_t max, size_t *count, std::string *error)
{
    *count = 0;
    if (!by_.empty()) {
        while (*count < max) {
            const Row *row = nullptr;
            if (read(&row, error) < 0)
                return -1;
            if (!row)
                break;
            fetch.from_row(*row, (*count)++);
        }
        return 0;
    }
    // Without BY variables the group is every row left, so the rows can
    // come from the source without one being held back to compare.
    if (!in_group_)
        return 0;
    // The read-ahead row goes into place 0. After that, pending_in_source_ records that the
    // group's next row is in the source rather than in pending_. With max 100, place 0 comes from
    // pending_ and up to 99 rows come from the source via after(1).
    if (have_pending_ && max > 0) {
        fetch.from_row(pending_, 0);
        *count = 1;
        std::swap(current_, pending_);
        have_current_ = true;
        have_pending_ = false;
        pending_in_source_ = true;
    }
    // If the block is full, the flag stays set, so the next call reads straight from the source
    // again.
    if (!pending_in_source_ || *count == max)
        return 0;
    size_t got = 0;
    const int status = source_->next_fetched(fetch.after(*count), max - *count, &got, error);
    *count += got;
    read_count_ += static_cast<long>(got);
    // At the end or on an error, have_pending_ is already false, so clearing the flag ends the
    // group and stops settle_pending from reading again.
    if (status <= 0)
        pending_in_source_ = false;
    if (status < 0) {
        *error = "data set " + ds_.name + " cannot be read: " + *error;
        return -1;
    }
    return 0;
}

// Settling first makes pending_ the group's next row again when a block read left it in the
// source.
int DataReader::count_group(int64_t *count, std::string *error)
{
    *count = 0;
    if (!settle_pending(error))
        return -1;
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
    // The held row counts as 1, and count_rest adds every row after it. Clearing have_pending_
    // ends the group.
    have_pending_ = false;
    if (source_->count_rest(count, error) < 0) {
        *error = "data set " + ds_.name + " cannot be read: " + *error;
        return -1;
    }
    return 0;
}

// The seek goes to the mark just past the group's first row, and that row comes back from its
// saved copy. pending_in_source_ is cleared because a block read's position is no longer valid.
// Ordinals restart at start_obs_, so a second pass reports the same observation numbers.
bool DataReader::rewind_group(std::string *error)
{
    if (!in_group_)
        return true;
    pending_in_source_ = false;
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
    // Between groups the list is empty, and so by_line() is empty too.
    if (!in_group_)
        return out;
    for (size_t i = 0; i < by_.size() && i < group_key_.size(); ++i)
        out.emplace_back(written_name(ds_.vars[by_[i]].name), trim(group_key_[i]));
    return out;
}

// This gives, for example, "sex=F age=12", with no blank before the first pair.
std::string DataReader::by_line() const
{
    std::string line;
    for (auto &nv : by_values())
        line += (line.empty() ? "" : " ") + nv.first + "=" + nv.second;
    return line;
}

// Each list is held by a unique_ptr, so its address survives the vector growing. The returned
// pointer stays valid for the reader's lifetime.
ReadList *DataReader::make_list()
{
    lists_.push_back(std::make_unique<ReadList>());
    lists_.back()->owner = this;
    lists_.back()->nvars = ds_.vars.size();
    return lists_.back().get();
}

// A numeric item is Formatted when asked for, otherwise raw Number bytes. A text item is Formatted
// only when asked for and its variable has a format of some kind; otherwise it is blank-padded.
void DataReader::add_item(ReadList *list, ReadItem item) const
{
    const Variable &v = ds_.vars[static_cast<size_t>(item.var)];
    if (v.numeric)
        item.move = item.formatted ? ReadMove::Formatted : ReadMove::Number;
    else
        item.move = item.formatted && v.format.kind != Format::Kind::None ? ReadMove::Formatted : ReadMove::Padded;
    list->items.push_back(item);
}

// Values are written to each item's own dest, not to a block of rows as RowFetch does.
void DataReader::fetch(const ReadList &list, const Row &row) const
{
    for (const ReadItem &item : list.items) {
        const auto k = static_cast<size_t>(item.var);
        const Variable &v = ds_.vars[k];
        move_value(v, item, item.dest, v.numeric ? std::string_view() : row.text[k], v.numeric ? row.num[k] : 0.0);
    }
}

// One reader is kept per data set and created on first use. If opening fails, the reader is kept
// and the next call tries to open it again.
DataReader *reader_of(DataSet &ds, std::string *error)
{
    if (!ds.reader)
        ds.reader = std::make_shared<DataReader>(ds);
    if (!ds.reader->is_open() && !ds.reader->open(error))
        return nullptr;
    return ds.reader.get();
}

}  // namespace host
