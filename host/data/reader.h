// Reading a data set's observations BY group by BY group.
//
// A row source delivers decoded observations one at a time from a CSV file
// or a SQLite table and can go back to a mark. The reader on top of it
// forms BY groups (consecutive observations whose formatted BY values are
// equal), checks that the groups come in sorted order, and can return to
// the start of the current group because the procedure reads every group
// twice. Only the current observation, the one read ahead and a copy of
// the group's first are held, so memory does not grow with the data set.
// Data not stored in BY order are delivered sorted (host/data/by_order.h)
// unless the BY statement says NOTSORTED.
#ifndef DUALMAP_HOST_DATA_READER_H
#define DUALMAP_HOST_DATA_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "host/data/libraries.h"

namespace host {

// One observation: per variable (0-based), its number or its text; only
// the vector matching the variable's type is meaningful.
struct Row {
    std::vector<double> num;
    std::vector<std::string> text;
};

class RowFetch;

class RowSource {
public:
    // A position before a row: a byte offset and line number for CSV, the
    // row ordinal for SQLite (line then counts rows from 1).
    struct Mark {
        uint64_t offset = 0;
        long line = 0;
        // Rows delivered before this one, when the source knows it; -1
        // when it does not.
        int64_t ordinal = -1;
    };
    virtual ~RowSource() = default;
    // Reads the next row: 1, 0 at the end, -1 with *error naming the place.
    virtual int next(Row *row, std::string *error) = 0;
    // The position of the row next() would read.
    virtual Mark mark() const = 0;
    // Continues reading at m. False with *error when it cannot.
    virtual bool seek(const Mark &m, std::string *error) = 0;
    // A hint that seek(m) will follow; sources that cannot seek cheaply
    // prepare for it.
    virtual void keep(const Mark &m) { (void)m; }
    // Reads the rows left, adding their number to *count: 0 at the end,
    // -1 with *error as next() would give it. Sources that can find a
    // row's end without decoding it do so.
    virtual int count_rest(int64_t *count, std::string *error);
    // Reads up to max rows and moves each into its place (row i into place
    // i of fetch): 1 when rows may follow, 0 at the end, -1 with *error as
    // next() would give it. *count says how many rows were moved. Sources
    // that can decode a record straight into the places do so.
    virtual int next_fetched(const RowFetch &fetch, size_t max, size_t *count, std::string *error);
};

// A source reading the CSV file of ds with its dictionary, or null with
// *error.
std::unique_ptr<RowSource> open_csv_source(const DataSet &ds, std::string *error);

// The same reading the file's bytes through file instead of opening it
// (file must outlive the source).
std::unique_ptr<RowSource> open_csv_source(const DataSet &ds, std::streambuf *file, std::string *error);

// How a read list moves a value, settled when the item is added so that
// fetching looks at nothing but the row.
enum class ReadMove : char {
    Padded,     // a text without a format: blank-padded or cut to the length
    Number,     // a number's bytes
    Formatted,  // the formatted text of a number, or of a text with a format
};

// One value moved by a read list.
struct ReadItem {
    int var = 0;             // 0-based variable index
    char *dest = nullptr;
    int length = 0;
    bool formatted = false;
    ReadMove move = ReadMove::Padded;
};

class DataReader;

struct ReadList {
    const DataReader *owner = nullptr;
    size_t nvars = 0;        // variables of the data set
    std::vector<ReadItem> items;
    bool closed = false;
};

// The moves of a read list for a block of rows: row i's values go to the
// places of the list's items shifted by i * stride from block, each at the
// offset its place has from the list's origin. A row can also be moved
// into an image (the items' bytes one after the other, a value moved twice
// the same way once) and from there to its places later, which lets a
// reading thread do the decoding.
class RowFetch {
public:
    // False when a place of list does not lie within the stride bytes from
    // origin.
    bool bind(const DataSet &ds, const ReadList &list, const char *origin, char *block, size_t stride);

    const ReadList *list() const { return list_; }
    // The same moves, with place `rows` as place 0.
    RowFetch after(size_t rows) const;

    void from_row(const Row &row, size_t place) const;
    // From the cells of one record: texts (of every variable, numbers
    // included) and the numbers of the numeric variables.
    void from_cells(const std::string_view *texts, const double *nums, size_t place) const;

    size_t image_bytes() const { return image_bytes_; }
    // Bytes an image may be written past its end (the next image, or room
    // left after the last).
    static constexpr size_t kImageSlack = 16;
    // slack: the texts may be read kImageSlack bytes past their ends.
    void to_image(const std::string_view *texts, const double *nums, char *image, bool slack) const;
    // rows images, one after the other, into the places from `first` on.
    void from_images(const char *images, size_t rows, size_t first) const;

private:
    char *place(size_t row, size_t item) const { return block_ + row * stride_ + offsets_[item]; }

    const DataSet *ds_ = nullptr;
    const ReadList *list_ = nullptr;
    std::vector<size_t> offsets_;  // of each item's place from the origin
    std::vector<size_t> image_offsets_;  // of each item's bytes in an image
    // Per item, an earlier item that moves the same value the same way (a
    // variable read both raw and formatted often is): the image holds its
    // bytes once, and both places are filled from them. -1 for none.
    std::vector<int> twins_;
    char *block_ = nullptr;
    size_t stride_ = 0;
    size_t image_bytes_ = 0;
};

class DataReader {
public:
    explicit DataReader(DataSet &ds);
    ~DataReader();

    // Opens the source; false with *error naming the data set.
    bool open(std::string *error);
    bool is_open() const { return source_ != nullptr; }

    // Starts the next BY group: 1 when a group is ready, 0 when the data
    // set has no more observations, -1 with *error (malformed data, or
    // groups out of order: the error names the variable and observation).
    int next_group(std::string *error);

    // The next observation of the current group in *row (null at the end
    // of the group): 0, or -1 with *error.
    int read(const Row **row, std::string *error);

    // Reads up to max observations of the current group into the places of
    // fetch: *count of them, fewer than max only at the group's end. 0, or
    // -1 with *error.
    int read_block(const RowFetch &fetch, size_t max, size_t *count, std::string *error);

    // Reads the rest of the current group without delivering it: its
    // observations that read() has not returned into *count. 0, or -1
    // with *error. Without BY variables no row is decoded.
    int count_group(int64_t *count, std::string *error);

    // Goes back to the first observation of the current group.
    bool rewind_group(std::string *error);

    // The BY variables' names and trimmed formatted values of the current
    // group, and the line "name=value name=value" made of them.
    std::vector<std::pair<std::string, std::string>> by_values() const;
    std::string by_line() const;

    // The first observation of the current group (null between groups).
    const Row *group_row() const { return in_group_ ? &start_row_ : nullptr; }

    // Read lists of the data set; they live as long as the reader.
    ReadList *make_list();

    // Adds item (var, dest and a positive length set) to list, settling
    // how it is moved.
    void add_item(ReadList *list, ReadItem item) const;

    // Moves row's values into the places of list.
    void fetch(const ReadList &list, const Row &row) const;

    // The formatted text of variable k (0-based) of row, width wide
    // (0: the variable's format width, or its length for an unformatted
    // text).
    std::string formatted(const Row &row, size_t k, int width) const;

private:
    int advance(std::string *error);
    // Reads the row a block read left in the source, so that pending_ is
    // the group's next row again: false with *error.
    bool settle_pending(std::string *error);
    std::vector<std::string> key_of(const Row &row) const;
    // Whether a and b hold the same raw values of every BY variable (so
    // the same formatted key).
    bool same_by_values(const Row &a, const Row &b) const;
    bool in_order(const Row &before, const Row &after, long obs, std::string *error) const;
    // The position in by_ of the first BY variable whose values put after
    // before the wrong way round, or by_.size() when they are in order.
    size_t misplaced_by(const Row &before, const Row &after) const;
    // "sex: observation 3 (sex=F) follows observation 2 (sex=M)" for the
    // BY variable at position i of by_.
    std::string disorder_text(const Row &before, const Row &after, size_t i, long obs) const;
    // host/data/by_order.cpp: makes source_ deliver the observations in BY
    // order when they are not stored in it (false with *error).
    bool settle_order(std::string *error);
    // Reads source_ to its end or to the first observation out of BY
    // order: 1 in order, 0 out of order with *where saying where, -1 with
    // *error.
    int check_stored_order(std::string *where, std::string *error);

    DataSet &ds_;
    std::unique_ptr<RowSource> source_;
    std::vector<size_t> by_;          // 0-based BY variable indexes
    std::vector<bool> descending_;
    bool check_order_ = true;

    bool started_ = false, in_group_ = false;
    Row pending_, current_, start_row_;
    bool have_pending_ = false, have_current_ = false;
    // Without BY variables a block read takes rows straight from the
    // source: the next row is then still there, not in pending_.
    bool pending_in_source_ = false;
    std::vector<std::string> pending_key_, group_key_;
    long pending_obs_ = 0, start_obs_ = 0, read_count_ = 0;
    RowSource::Mark start_mark_;
    std::vector<std::unique_ptr<ReadList>> lists_;
};

// The reader of an input data set, opened on first use; null with *error
// when it cannot be opened.
DataReader *reader_of(DataSet &ds, std::string *error);

}  // namespace host

#endif
