// BY order: checking the stored order, and reading a CSV file sorted.
//
// The sorted CSV source reads each record where the index says it starts,
// through a window on the file that ends where the record (or the run of
// records that follow each other in the file as in the sort) ends, so that
// a seek costs one small read instead of a buffer of the file.
#include "host/data/by_order.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

#include "host/data/csv.h"
#include "host/data/postgres.h"
#include "host/data/sqlite.h"
#include "host/data/values.h"
#include "host/files.h"
#include "host/log.h"
#include "host/parser/by_list.h"
#include "host/runtime.h"
#include "host/text.h"

namespace host {

namespace {

// Records and lines the index counts in 32 bits.
constexpr uint64_t kMostRecords = std::numeric_limits<uint32_t>::max() - 1;

// Records read through one window at most: finding where a run of adjacent
// records ends is repeated at every group start, and must not walk a long
// sorted stretch again each time.
constexpr uint64_t kMostRunRecords = 4096;

// The bytes of a file from an offset up to a limit, read with pread: the
// stream ends at the limit as it would at the end of the file.
class FileWindow : public std::streambuf {
public:
    FileWindow() : buf_(4096) {}
    ~FileWindow() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileWindow(const FileWindow &) = delete;
    FileWindow &operator=(const FileWindow &) = delete;

    bool open(const std::string &path)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        return fd_ >= 0;
    }

    // Where the stream ends from now on (the file's end comes first).
    void set_limit(uint64_t limit) { limit_ = limit; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        std::streamsize got = read_at(buf_.data(), static_cast<std::streamsize>(buf_.size()));
        if (got <= 0)
            return traits_type::eof();
        setg(buf_.data(), buf_.data(), buf_.data() + got);
        return traits_type::to_int_type(*gptr());
    }

    // Large reads go to the caller's buffer directly.
    std::streamsize xsgetn(char *s, std::streamsize n) override
    {
        std::streamsize done = std::min<std::streamsize>(n, egptr() - gptr());
        if (done > 0) {
            std::memcpy(s, gptr(), static_cast<size_t>(done));
            gbump(static_cast<int>(done));
        }
        while (done < n) {
            std::streamsize got = read_at(s + done, n - done);
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        if (dir == std::ios_base::cur)
            off += static_cast<off_type>(next_ - static_cast<uint64_t>(egptr() - gptr()));
        else if (dir != std::ios_base::beg)
            return pos_type(off_type(-1));
        return seekpos(pos_type(off), which);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode) override
    {
        if (pos < 0)
            return pos_type(off_type(-1));
        next_ = static_cast<uint64_t>(static_cast<off_type>(pos));
        setg(buf_.data(), buf_.data(), buf_.data());
        return pos;
    }

private:
    // Reads up to n bytes at next_ without passing the limit: the count, 0
    // at the limit or the end of the file, -1 when the read fails.
    std::streamsize read_at(char *to, std::streamsize n)
    {
        if (next_ >= limit_)
            return 0;
        uint64_t want = std::min(static_cast<uint64_t>(n), limit_ - next_);
        for (;;) {
            ssize_t got = ::pread(fd_, to, static_cast<size_t>(want), static_cast<off_t>(next_));
            if (got < 0 && errno == EINTR)
                continue;
            if (got > 0)
                next_ += static_cast<uint64_t>(got);
            return got;
        }
    }

    int fd_ = -1;
    std::vector<char> buf_;
    uint64_t next_ = 0;  // file offset of the byte after the buffered ones
    uint64_t limit_ = std::numeric_limits<uint64_t>::max();
};

// The records of a CSV file in BY order, through the index.
struct RecordIndex {
    std::vector<uint64_t> starts;  // where reading record i starts; starts[n]: after the last
    std::vector<uint32_t> lines;   // the line at starts[i]
    std::vector<uint32_t> order;   // record numbers in BY order
};

class SortedCsvSource : public RowSource {
public:
    SortedCsvSource(const DataSet &ds, RecordIndex index) : ds_(ds), index_(std::move(index)) {}

    bool start(std::string *error)
    {
        if (!file_.open(ds_.pinned ? ds_.pinned->path() : ds_.path)) {
            *error = "cannot open file " + ds_.path + ": " + std::strerror(errno);
            return false;
        }
        records_ = open_csv_source(ds_, &file_, error);
        return records_ != nullptr;
    }

    int next(Row *row, std::string *error) override
    {
        const std::vector<uint32_t> &order = index_.order;
        if (pos_ == order.size())
            return 0;
        uint32_t record = order[pos_];
        if (pos_ >= run_end_) {
            run_end_ = pos_ + 1;
            uint64_t most = std::min<uint64_t>(order.size(), pos_ + kMostRunRecords);
            while (run_end_ < most && order[run_end_] == order[run_end_ - 1] + 1)
                ++run_end_;
            file_.set_limit(index_.starts[order[run_end_ - 1] + 1]);
            if (!records_->seek(Mark{index_.starts[record], index_.lines[record]}, error))
                return -1;
        }
        int got = records_->next(row, error);
        if (got == 0)
            *error = "file " + ds_.path + " changed while it was read: line " + std::to_string(index_.lines[record]) +
                     " no longer starts a record";
        if (got <= 0)
            return -1;
        ++pos_;
        return 1;
    }

    // A mark is a position in the sorted order.
    Mark mark() const override { return Mark{pos_, static_cast<long>(pos_ + 1)}; }

    bool seek(const Mark &m, std::string *error) override
    {
        if (m.offset > index_.order.size()) {
            *error = "file " + ds_.path + " has no observation " + std::to_string(m.offset + 1) + " to go back to";
            return false;
        }
        pos_ = m.offset;
        run_end_ = pos_;
        return true;
    }

private:
    const DataSet &ds_;
    RecordIndex index_;
    FileWindow file_;
    std::unique_ptr<RowSource> records_;
    uint64_t pos_ = 0;      // the next position in the sorted order
    uint64_t run_end_ = 0;  // the end of the run being read (records adjacent in the file)
};

// The keys of text variables are first the numbers of their distinct
// values; ranks replace them once every value is known.
struct TextRanks {
    std::unordered_map<std::string, uint32_t> ids;

    uint64_t id_of(std::string_view text)
    {
        auto it = ids.try_emplace(std::string(text), static_cast<uint32_t>(ids.size())).first;
        return it->second;
    }

    std::vector<uint32_t> rank_by_id() const
    {
        std::vector<const std::pair<const std::string, uint32_t> *> sorted;
        sorted.reserve(ids.size());
        for (const auto &entry : ids)
            sorted.push_back(&entry);
        std::sort(sorted.begin(), sorted.end(), [](auto *a, auto *b) { return a->first < b->first; });
        std::vector<uint32_t> rank(ids.size());
        for (size_t r = 0; r < sorted.size(); ++r)
            rank[sorted[r]->second] = static_cast<uint32_t>(r);
        return rank;
    }
};

}  // namespace

uint64_t number_order_key(double value)
{
    char kind = missing_kind(value);
    if (kind)
        return kind == '_' ? 0 : kind == '.' ? 1 : static_cast<uint64_t>(2 + (kind - 'A'));
    if (value == 0)
        value = 0;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint64_t sign = uint64_t{1} << 63;
    // Negative numbers reversed below the positive ones; the lowest, -inf,
    // still lies above the missing values.
    return (bits & sign) ? ~bits : bits | sign;
}

std::unique_ptr<RowSource> open_csv_in_by_order(const DataSet &ds, const std::vector<size_t> &by,
                                                const std::vector<bool> &descending, std::string *error)
{
    std::unique_ptr<RowSource> stored = open_csv_source(ds, error);
    if (!stored)
        return nullptr;
    const size_t nby = by.size();
    RecordIndex index;
    // The first BY variable's key beside the record number, so that the
    // sort moves 16 bytes; the further keys are looked up for ties only.
    std::vector<std::pair<uint64_t, uint32_t>> sorted;
    std::vector<uint64_t> further;
    std::vector<TextRanks> texts(nby);
    Row row;
    for (;;) {
        RowSource::Mark at = stored->mark();
        int got = stored->next(&row, error);
        if (got < 0)
            return nullptr;
        if (got == 0) {
            index.starts.push_back(at.offset);
            break;
        }
        if (index.lines.size() >= kMostRecords || static_cast<uint64_t>(at.line) > kMostRecords) {
            *error = "file " + ds.path + " has more than " + std::to_string(kMostRecords) +
                     " records or lines, too many to sort for the BY groups; sort the file, or add NOTSORTED to "
                     "the BY statement to read it as stored";
            return nullptr;
        }
        uint32_t record = static_cast<uint32_t>(index.lines.size());
        index.starts.push_back(at.offset);
        index.lines.push_back(static_cast<uint32_t>(at.line));
        for (size_t j = 0; j < nby; ++j) {
            size_t k = by[j];
            uint64_t key = ds.vars[k].numeric ? number_order_key(row.num[k]) : texts[j].id_of(trim_right_view(row.text[k]));
            if (j == 0)
                sorted.emplace_back(key, record);
            else
                further.push_back(key);
        }
    }
    for (size_t j = 0; j < nby; ++j) {
        bool text = !ds.vars[by[j]].numeric;
        std::vector<uint32_t> rank = text ? texts[j].rank_by_id() : std::vector<uint32_t>();
        texts[j] = TextRanks();
        for (size_t i = 0; i < sorted.size(); ++i) {
            uint64_t &key = j == 0 ? sorted[i].first : further[i * (nby - 1) + j - 1];
            if (text)
                key = rank[key];
            if (descending[j])
                key = ~key;
        }
    }
    if (nby == 1) {
        std::sort(sorted.begin(), sorted.end());
    } else {
        std::sort(sorted.begin(), sorted.end(), [&further, nby](const auto &a, const auto &b) {
            if (a.first != b.first)
                return a.first < b.first;
            const uint64_t *ka = &further[a.second * (nby - 1)], *kb = &further[b.second * (nby - 1)];
            for (size_t j = 0; j + 1 < nby; ++j) {
                if (ka[j] != kb[j])
                    return ka[j] < kb[j];
            }
            return a.second < b.second;
        });
    }
    std::vector<uint64_t>().swap(further);
    index.order.reserve(sorted.size());
    for (const auto &entry : sorted)
        index.order.push_back(entry.second);
    std::vector<std::pair<uint64_t, uint32_t>>().swap(sorted);
    stored.reset();
    auto source = std::make_unique<SortedCsvSource>(ds, std::move(index));
    if (!source->start(error))
        return nullptr;
    return source;
}

int DataReader::check_stored_order(std::string *where, std::string *error)
{
    Row before, after;
    std::vector<std::string> before_key, after_key;
    for (long obs = 1;; ++obs) {
        int got = source_->next(&after, error);
        if (got < 0)
            *error = "data set " + ds_.name + " cannot be read: " + *error;
        if (got <= 0)
            return got == 0 ? 1 : -1;
        after_key = key_of(after);
        // As next_group checks: only where a new group starts.
        if (obs > 1 && after_key != before_key) {
            size_t i = misplaced_by(before, after);
            if (i < by_.size()) {
                *where = disorder_text(before, after, i, obs);
                return 0;
            }
        }
        std::swap(before, after);
        std::swap(before_key, after_key);
    }
}

bool DataReader::settle_order(std::string *error)
{
    if (by_.empty() || !check_order_ || is_postgres_url(ds_.path))
        return true;
    RowSource::Mark start = source_->mark();
    std::string where;
    int stored_in_order = check_stored_order(&where, error);
    if (stored_in_order < 0)
        return false;
    std::string why;
    if (stored_in_order == 1) {
        if (source_->seek(start, &why))
            return true;
        *error = "data set " + ds_.name + " cannot be read: " + why;
        return false;
    }
    source_.reset();
    source_ = ds_.table.empty() ? open_csv_in_by_order(ds_, by_, descending_, &why)
                                : open_sqlite_source(ds_, &why, true);
    if (!source_) {
        *error = "data set " + ds_.name + " cannot be read: " + why;
        return false;
    }
    std::string names;
    for (size_t i = 0; i < by_.size(); ++i)
        names += std::string(i ? " " : "") + (descending_[i] ? "DESCENDING " : "") +
                 written_name(ds_.vars[by_[i]].name);
    session().log().note("The observations of data set " + ds_.name + " are read sorted by " + names +
                         ", as they are not stored in that order (BY variable " + where +
                         "). Add NOTSORTED to the BY statement to read them as stored.");
    return true;
}

}  // namespace host
