// The row source of a CSV file: records decoded into rows with the
// dictionary's types, checked as they are read.
//
// A data set without BY groups is read from its first row to its last. A
// second thread then decodes the rows ahead, in blocks, while the caller
// stores the ones before, and the caller's next() only swaps a decoded row
// out of a block. A caller that reads blocks of rows into a read list's
// places has the thread decode each record straight into the list's bytes
// (an image), so that only a copy of those bytes is left to it. The thread
// owns the reader while it runs; anything else (going back, counting, the
// end, an error) stops it first and puts the reader where the caller is,
// so every answer is the one a reading alone gives, at the same place.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "host/data/csv.h"
#include "host/data/csv_dialect.h"
#include "host/data/reader.h"
#include "host/files.h"
#include "host/parser/by_list.h"

namespace host {

namespace {

// Rows read one by one before the thread takes over: a caller that reads a
// row or two and goes back (the first row of a group) is not worth one.
constexpr int kSerialRows = 64;
constexpr size_t kBlockRows = 512;
constexpr size_t kBlocks = 4;
// Images are a few bytes a row: blocks of this many bytes hand over fewer,
// larger batches, each costing a wake-up of the other thread.
constexpr size_t kImageBlockBytes = size_t{64} << 10;
// The reader's views are written into images as to_image's slack allows.
static_assert(CsvReader::kViewSlack >= RowFetch::kImageSlack, "a view is read as far past its end as an image");

// Rows decoded ahead, and how reading went on after the last of them.
struct RowBlock {
    std::vector<Row> rows;                // block_rows_ rows, the first count decoded
    // Instead of rows: room for block_rows_ images of a read list. Neither
    // it nor marks is filled in advance: a short file touches only the
    // memory of the rows it has.
    std::unique_ptr<char[]> images;
    std::vector<RowSource::Mark> marks;   // where each row decoded starts (reserved for block_rows_)
    size_t count = 0;
    int status = 1;                       // after the rows: 1 more rows, 0 the end, -1 an error
    std::string error;                    // the error when status is -1
    RowSource::Mark after;                // where the row after the last one starts
};

class CsvSource : public RowSource {
public:
    // Reads through file when given, else opens the data set's file (the
    // very file its dictionary was read from, when that is held open).
    CsvSource(const DataSet &ds, std::streambuf *file)
        : ds_(ds),
          file_(file ? std::ifstream() : std::ifstream(ds.pinned ? ds.pinned->path() : ds.path, std::ios::binary)),
          in_(file ? file : file_.rdbuf()), reader_(in_, ds.csv.delimiter), opened_(file || file_.is_open()),
          own_file_(!file), streams_(!file && (!ds.by || ds.by->vars.empty()))
    {
        reader_.set_latin1(ds.csv.latin1);
    }

    ~CsvSource() override { stop_ahead(); }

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

    int next(Row *row, std::string *error) override
    {
        if (ahead_ && image_list_ && !stop_ahead()) {
            *error = lost_error();
            return -1;
        }
        if (ahead_)
            return next_ahead(row, error);
        if (lost_) {
            *error = lost_error();
            return -1;
        }
        int got = decode(row, error);
        if (got != 1)
            return got;
        if (ordinal_ >= 0)
            ++ordinal_;
        if (streams_ && ++serial_rows_ >= kSerialRows)
            start_ahead();
        return 1;
    }

    // Only the field count is checked: the cells are decoded and checked
    // when the rows are read. The dictionary scan's count answers without
    // reading when it covers the rows left of a file that is unchanged.
    int count_rest(int64_t *count, std::string *error) override
    {
        if (!stop_ahead() || lost_) {
            *error = lost_error();
            return -1;
        }
        if (count_from_tally(count))
            return 0;
        for (;;) {
            int got = next_record(&views_, error);
            if (got <= 0)
                return got;
            ++*count;
            if (ordinal_ >= 0)
                ++ordinal_;
        }
    }

    int next_fetched(const RowFetch &fetch, size_t max, size_t *count, std::string *error) override
    {
        *count = 0;
        if (ahead_ && image_list_ != fetch.list() && !stop_ahead()) {
            *error = lost_error();
            return -1;
        }
        if (lost_) {
            *error = lost_error();
            return -1;
        }
        if (!ahead_ && streams_ && max > 1)
            start_ahead(&fetch);
        if (ahead_)
            return next_images(fetch, max, count, error);
        for (; *count < max; ++*count) {
            int got = decode_cells(error);
            if (got != 1)
                return got;
            fetch.from_cells(views_.data(), nums_.data(), *count);
            if (ordinal_ >= 0)
                ++ordinal_;
        }
        return 1;
    }

    Mark mark() const override
    {
        if (ahead_) {
            if (current_ && taken_ < current_->count)
                return current_->marks[taken_];
            return current_ ? current_->after : ahead_from_;
        }
        CsvReader::Mark m = reader_.mark();
        return Mark{m.offset, m.line, ordinal_};
    }

    bool seek(const Mark &m, std::string *error) override
    {
        stop_ahead();
        serial_rows_ = 0;
        if (!reader_.seek(CsvReader::Mark{m.offset, m.line})) {
            *error = "file " + ds_.path + " cannot be read again from line " + std::to_string(m.line);
            ordinal_ = -1;
            return false;
        }
        lost_ = false;
        ordinal_ = m.ordinal;
        return true;
    }

private:
    // The next record that is not a blank line, with as many fields as the
    // data set has variables: 1, 0 at the end, -1 with *error.
    template <class Cells>
    int next_record(Cells *cells, std::string *error)
    {
        size_t n = ds_.vars.size();
        for (;;) {
            std::string why;
            int got = reader_.next(cells, &why);
            if (got < 0) {
                *error = "file " + ds_.path + ", " + why;
                return -1;
            }
            if (got == 0)
                return 0;
            if (n > 1 && cells->size() == 1 && (*cells)[0].empty())
                continue;
            if (cells->size() != n) {
                *error = field_count_error(reader_.record_line(), cells->size());
                return -1;
            }
            return 1;
        }
    }

    // The next row from the reader: 1, 0 at the end, -1 with *error. The
    // cells are read straight into the row's texts (a numeric variable's
    // text is its cell, which nothing else reads), so no cell is copied
    // twice.
    int decode(Row *row, std::string *error)
    {
        int got = next_record(&row->text, error);
        if (got <= 0)
            return got;
        row->num.resize(ds_.vars.size());
        return convert_cells(&row->text, row->num.data(), error) ? 1 : -1;
    }

    // The next record's cells as views_ and nums_, for moving into a read
    // list's places: 1, 0 at the end, -1 with *error.
    int decode_cells(std::string *error)
    {
        int got = next_record(&views_, error);
        if (got <= 0)
            return got;
        nums_.resize(ds_.vars.size());
        return convert_cells(&views_, nums_.data(), error) ? 1 : -1;
    }

    // Reads the numbers of the record just read into nums, empties the
    // missing-value markers of text cells and checks the texts' lengths.
    // False with *error naming line and column.
    template <class Cells>
    bool convert_cells(Cells *cells, double *nums, std::string *error) const
    {
        const long line = reader_.record_line();
        // Most files name no missing-value markers: no call per text cell.
        const bool na_markers = !ds_.csv.na.empty();
        for (size_t k = 0; k < ds_.vars.size(); ++k) {
            const Variable &v = ds_.vars[k];
            auto &cell = (*cells)[k];
            if (v.numeric) {
                if (!parse_cell(cell, ds_.csv, &nums[k])) {
                    *error = "file " + ds_.path + ", line " + std::to_string(line) + ", column " +
                             std::to_string(k + 1) + " (" + written_name(v.name) + "): '" + std::string(cell) +
                             "' is not a number, but the variable is numeric";
                    return false;
                }
            } else if (na_markers && is_na_cell(cell, ds_.csv)) {
                cell = {};
            } else if (static_cast<int>(cell.size()) > v.length) {
                *error = "file " + ds_.path + ", line " + std::to_string(line) + ", column " +
                         std::to_string(k + 1) + " (" + written_name(v.name) + "): the value is longer than " +
                         std::to_string(v.length) + " bytes, the variable's length";
                return false;
            }
        }
        return true;
    }

    std::string field_count_error(long line, size_t fields) const
    {
        return "file " + ds_.path + ", line " + std::to_string(line) + " has " + std::to_string(fields) +
               (fields == 1 ? " field" : " fields") + ", but the header names " + std::to_string(ds_.vars.size()) +
               " variables";
    }

    std::string lost_error() const
    {
        return "file " + ds_.path + " cannot be read on from where its rows were read ahead";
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

    // ---- reading ahead ---------------------------------------------------

    // Hands the reader to a new thread that decodes rows into the blocks,
    // or images of the rows for fetch when given; without a thread,
    // reading goes on here.
    void start_ahead(const RowFetch *fetch = nullptr)
    {
        block_rows_ = kBlockRows;
        if (fetch && fetch->image_bytes() > 0)
            block_rows_ = std::max(kBlockRows, kImageBlockBytes / fetch->image_bytes());
        try {
            blocks_.resize(kBlocks);
            for (RowBlock &b : blocks_) {
                b.marks.reserve(block_rows_);
                if (fetch)
                    b.images.reset(new char[block_rows_ * fetch->image_bytes() + RowFetch::kImageSlack]);
                else
                    b.rows.resize(block_rows_);
            }
            if (fetch)
                image_fetch_ = *fetch;
        } catch (...) {
            return;
        }
        image_list_ = fetch ? fetch->list() : nullptr;
        full_.clear();
        free_.clear();
        for (RowBlock &b : blocks_)
            free_.push_back(&b);
        current_ = nullptr;
        taken_ = 0;
        ahead_from_ = mark();
        stop_ = false;
        try {
            thread_ = std::thread([this] { read_ahead(); });
        } catch (...) {
            image_list_ = nullptr;
            return;
        }
        ahead_ = true;
    }

    // The thread: fills free blocks until the end, an error or stop_.
    void read_ahead()
    {
        int64_t ordinal = ordinal_;
        for (;;) {
            RowBlock *block;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_reader_.wait(lock, [this] { return stop_.load() || !free_.empty(); });
                if (stop_)
                    return;
                block = free_.front();
                free_.pop_front();
            }
            block->count = 0;
            block->marks.clear();
            block->status = 1;
            try {
                const size_t image_bytes = image_fetch_.image_bytes();
                while (block->count < block_rows_ && !stop_.load(std::memory_order_relaxed)) {
                    CsvReader::Mark at = reader_.mark();
                    int got;
                    if (image_list_) {
                        got = decode_cells(&block->error);
                        if (got == 1)
                            image_fetch_.to_image(views_.data(), nums_.data(),
                                                  block->images.get() + block->count * image_bytes,
                                                  reader_.views_in_buffer());
                    } else {
                        got = decode(&block->rows[block->count], &block->error);
                    }
                    if (got != 1) {
                        block->status = got;
                        break;
                    }
                    block->marks.push_back(Mark{at.offset, at.line, ordinal});
                    ++block->count;
                    if (ordinal >= 0)
                        ++ordinal;
                }
            } catch (...) {
                block->status = -1;
                block->error = "file " + ds_.path + ": its rows could not be read (out of memory)";
            }
            CsvReader::Mark end = reader_.mark();
            block->after = Mark{end.offset, end.line, ordinal};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                full_.push_back(block);
                wake_caller_.notify_one();
            }
            if (block->status != 1)
                return;
        }
    }

    // Makes current_ a block with rows left to take: 1, or once every row
    // is taken the status the thread stopped with (0 the end, -1 an error
    // in *error), the reader then standing where reading alone would.
    int ahead_rows(std::string *error)
    {
        for (;;) {
            if (current_ && taken_ < current_->count)
                return 1;
            if (current_ && current_->status != 1) {
                const int status = current_->status;
                if (status < 0)
                    *error = current_->error;
                if (!stop_ahead()) {
                    *error = lost_error();
                    return -1;
                }
                return status;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            if (current_) {
                free_.push_back(current_);
                current_ = nullptr;
                wake_reader_.notify_one();
            }
            wake_caller_.wait(lock, [this] { return !full_.empty(); });
            current_ = full_.front();
            full_.pop_front();
            taken_ = 0;
        }
    }

    // The caller has taken the rows of current_ before taken_.
    void taken_up_to(size_t taken)
    {
        const int64_t last = current_->marks[taken - 1].ordinal;
        ordinal_ = last < 0 ? -1 : last + 1;
        taken_ = taken;
    }

    int next_ahead(Row *row, std::string *error)
    {
        int got = ahead_rows(error);
        if (got != 1)
            return got;
        std::swap(*row, current_->rows[taken_]);
        taken_up_to(taken_ + 1);
        return 1;
    }

    int next_images(const RowFetch &fetch, size_t max, size_t *count, std::string *error)
    {
        const size_t image_bytes = fetch.image_bytes();
        while (*count < max) {
            int got = ahead_rows(error);
            if (got != 1)
                return got;
            const size_t take = std::min(current_->count - taken_, max - *count);
            fetch.from_images(current_->images.get() + taken_ * image_bytes, take, *count);
            *count += take;
            taken_up_to(taken_ + take);
        }
        return 1;
    }

    // Stops the thread and puts the reader where the caller is. False when
    // the reader cannot go there (reading on then fails).
    bool stop_ahead()
    {
        if (!ahead_)
            return true;
        const Mark at = mark();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            wake_reader_.notify_one();
        }
        thread_.join();
        ahead_ = false;
        image_list_ = nullptr;
        current_ = nullptr;
        full_.clear();
        free_.clear();
        serial_rows_ = 0;
        ordinal_ = at.ordinal;
        if (!reader_.seek(CsvReader::Mark{at.offset, at.line})) {
            lost_ = true;
            return false;
        }
        return true;
    }

    const DataSet &ds_;
    std::ifstream file_;
    std::istream in_;
    CsvReader reader_;
    bool opened_;
    bool own_file_;        // the file was opened here, by the path the scan read
    bool streams_;         // read from start to end (no BY groups): rows may be read ahead
    int64_t ordinal_ = -1; // rows delivered since the header; -1: not known
    std::vector<std::string> header_;
    std::vector<std::string_view> views_;  // the cells of the record being decoded or counted
    std::vector<double> nums_;             // and its numbers

    int serial_rows_ = 0;  // rows read here since the last start, seek or stop
    bool lost_ = false;    // the reader could not go back to the caller's place
    bool ahead_ = false;   // a thread reads ahead (and owns reader_)
    std::thread thread_;
    std::vector<RowBlock> blocks_;
    std::mutex mutex_;     // guards full_, free_ and stop_'s changes
    std::condition_variable wake_reader_, wake_caller_;
    std::deque<RowBlock *> full_, free_;
    std::atomic<bool> stop_{false};
    RowBlock *current_ = nullptr;  // the block the caller takes rows from
    size_t taken_ = 0;             // rows of it taken
    Mark ahead_from_;              // where the thread started
    size_t block_rows_ = kBlockRows;        // rows a block holds
    const ReadList *image_list_ = nullptr;  // the list whose images the thread makes, if any
    RowFetch image_fetch_;                  // how it makes them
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
