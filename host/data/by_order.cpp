// BY order: checking the stored order, and reading a CSV file sorted.
//
// The sorted CSV source reads each record where the index says it starts,
// through a window on the file that ends where the record (or the run of
// records that follow each other in the file as in the sort) ends, so that
// a seek costs one small read instead of a buffer of the file. Records that
// come next in the sort and lie a little further on in the file are read
// with it in one go: a BY group of data in random order is spread thinly
// over the whole file, and one read per record cost most of the time.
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

// The most bytes read at once for the records that come next in the sort,
// and the widest gap between two of them that is read through rather than
// skipped by a read of its own.
constexpr uint64_t kMostHeldBytes = uint64_t{64} << 10;
constexpr uint64_t kMostGapBytes = uint64_t{4} << 10;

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

    // Reads the bytes from `from` up to `to` at once and keeps them: the
    // reading that follows takes them from memory. False when the read
    // fails (reading then goes to the file as before).
    bool hold(uint64_t from, uint64_t to)
    {
        held_to_ = held_from_ = from;
        held_.resize(static_cast<size_t>(to - from));
        size_t done = 0;
        while (done < held_.size()) {
            ssize_t got = ::pread(fd_, held_.data() + done, held_.size() - done, static_cast<off_t>(from + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        held_to_ = from + done;
        return done == held_.size();
    }

    // Whether the bytes at offset are held.
    bool holds(uint64_t offset) const { return offset >= held_from_ && offset < held_to_; }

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
        if (holds(next_)) {
            want = std::min(want, held_to_ - next_);
            std::memcpy(to, held_.data() + (next_ - held_from_), static_cast<size_t>(want));
            next_ += want;
            return static_cast<std::streamsize>(want);
        }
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
    std::vector<char> held_;  // the file's bytes from held_from_ to held_to_
    uint64_t held_from_ = 0, held_to_ = 0;
};

// The records of a CSV file in BY order: where reading each starts (and
// the line there) and where the next record of the file starts. They are
// stored in the sorted order, so that reading walks the index from start
// to end instead of jumping about in it.
struct RecordIndex {
    std::vector<uint64_t> starts, ends;
    std::vector<uint32_t> lines;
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
        const uint64_t n = index_.starts.size();
        if (pos_ == n)
            return 0;
        if (pos_ >= run_end_) {
            const uint64_t most = std::min<uint64_t>(n, pos_ + kMostRunRecords);
            for (run_end_ = pos_ + 1; run_end_ < most && index_.starts[run_end_] == index_.ends[run_end_ - 1];)
                ++run_end_;
            if (!file_.holds(index_.starts[pos_]))
                hold_from(pos_);
            file_.set_limit(index_.ends[run_end_ - 1]);
            if (!records_->seek(Mark{index_.starts[pos_], index_.lines[pos_]}, error))
                return -1;
        }
        int got = records_->next(row, error);
        if (got == 0)
            *error = "file " + ds_.path + " changed while it was read: line " + std::to_string(index_.lines[pos_]) +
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
        if (m.offset > index_.starts.size()) {
            *error = "file " + ds_.path + " has no observation " + std::to_string(m.offset + 1) + " to go back to";
            return false;
        }
        pos_ = m.offset;
        run_end_ = pos_;
        return true;
    }

private:
    // Reads the record at position first with those after it in the sort
    // that follow it closely in the file.
    void hold_from(uint64_t first)
    {
        const uint64_t from = index_.starts[first];
        uint64_t to = index_.ends[first];
        for (uint64_t k = first + 1; k < index_.starts.size(); ++k) {
            const uint64_t start = index_.starts[k], end = index_.ends[k];
            if (start < to || start - to > kMostGapBytes || end - from > kMostHeldBytes)
                break;
            to = end;
        }
        file_.hold(from, to);
    }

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

// Sorts entries (built in record order) by key, keeping records of one key
// in record order: what sorting the pairs gives, in a few passes of 16 bits
// rather than n log n comparisons. A pass whose digit is one value for every
// entry (most of the high bits of keys alike) is skipped.
void sort_by_key(std::vector<std::pair<uint64_t, uint32_t>> *entries)
{
    constexpr int kDigitBits = 16;
    constexpr size_t kDigits = size_t{1} << kDigitBits;
    std::vector<std::pair<uint64_t, uint32_t>> other(entries->size());
    std::vector<size_t> count(kDigits);
    for (int shift = 0; shift < 64; shift += kDigitBits) {
        std::fill(count.begin(), count.end(), 0);
        for (const auto &e : *entries)
            ++count[(e.first >> shift) & (kDigits - 1)];
        if (count[((*entries)[0].first >> shift) & (kDigits - 1)] == entries->size())
            continue;
        size_t at = 0;
        for (size_t &c : count) {
            const size_t n = c;
            c = at;
            at += n;
        }
        for (const auto &e : *entries)
            other[count[(e.first >> shift) & (kDigits - 1)]++] = e;
        entries->swap(other);
    }
}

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
    // In the file's order: where record i starts (starts[n]: after the
    // last) and its line.
    std::vector<uint64_t> starts;
    std::vector<uint32_t> lines;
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
            starts.push_back(at.offset);
            break;
        }
        if (lines.size() >= kMostRecords || static_cast<uint64_t>(at.line) > kMostRecords) {
            *error = "file " + ds.path + " has more than " + std::to_string(kMostRecords) +
                     " records or lines, too many to sort for the BY groups; sort the file, or add NOTSORTED to "
                     "the BY statement to read it as stored";
            return nullptr;
        }
        uint32_t record = static_cast<uint32_t>(lines.size());
        starts.push_back(at.offset);
        lines.push_back(static_cast<uint32_t>(at.line));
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
    if (nby == 1 && !sorted.empty()) {
        sort_by_key(&sorted);
    } else if (nby > 1) {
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
    RecordIndex index;
    index.starts.reserve(sorted.size());
    index.ends.reserve(sorted.size());
    index.lines.reserve(sorted.size());
    for (const auto &entry : sorted) {
        index.starts.push_back(starts[entry.second]);
        index.ends.push_back(starts[entry.second + 1]);
        index.lines.push_back(lines[entry.second]);
    }
    std::vector<std::pair<uint64_t, uint32_t>>().swap(sorted);
    std::vector<uint64_t>().swap(starts);
    std::vector<uint32_t>().swap(lines);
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
