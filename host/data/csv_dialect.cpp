// Finding a CSV file's dialect and reading its dictionary.
//
// The delimiter is guessed from a sample at the start of the file, where a
// wrong guess shows as records of unequal length; the encoding is checked
// on the sample and again on every text cell of the full scan, because a
// single accented name far down a file is enough to make it Latin-1. When
// the scan finds such a cell late, the file is read once more as Latin-1,
// so that the lengths of the variables are those of the converted text.
#include "host/data/csv_dialect.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/data/csv.h"
#include "host/data/schema.h"

namespace host {

namespace {

constexpr size_t kSampleSize = 1 << 16;
constexpr int kSampleRecords = 50;

bool is_file(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string delimiter_words(char delimiter)
{
    switch (delimiter) {
    case ',':
        return "commas";
    case ';':
        return "semicolons";
    case '\t':
        return "tabs";
    default:
        return std::string("'") + delimiter + "' characters";
    }
}

// Field counts of the sample's records split at delimiter (blank lines
// left out), up to the first malformed record.
std::vector<size_t> field_counts(const std::string &sample, bool cut, char delimiter)
{
    std::istringstream in(sample);
    CsvReader reader(in, delimiter);
    std::vector<std::string> fields;
    std::string error;
    std::vector<size_t> counts;
    bool ended = false;
    while (static_cast<int>(counts.size()) < kSampleRecords) {
        int got = reader.next(&fields, &error);
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        if (fields.size() == 1 && fields[0].empty())
            continue;
        counts.push_back(fields.size());
    }
    if (ended && cut && counts.size() > 1)
        counts.pop_back();
    return counts;
}

// The dictionary as read once with the dialect in ds->csv; scan tells
// whether a text cell or a header name was not valid UTF-8.
bool read_once(std::istream &in, const CsvFile *file, DataSet *ds, const CsvRequest &request,
               const std::function<void(long)> &records_read, CsvScan *scan,
               std::vector<std::pair<std::string, std::string>> *renamed, std::string *error)
{
    in.clear();
    in.seekg(0);
    CsvReader reader(in, ds->csv.delimiter);
    reader.set_latin1(ds->csv.latin1);
    std::string why;
    if (!read_csv_header(reader, &ds->vars, &why, renamed)) {
        *error = "file " + ds->path + ": " + why;
        return false;
    }
    for (const Variable &v : ds->vars) {
        if (!is_valid_utf8(v.header.empty() ? v.name : v.header, false))
            scan->invalid_utf8 = true;
    }
    std::vector<bool> fixed(ds->vars.size(), false);
    std::string schema = schema_path_for(ds->path);
    if (request.schema && is_file(schema) && !apply_schema(schema, ds, &fixed, error, request.schema_source))
        return false;
    bool scanned;
    if (std::find(fixed.begin(), fixed.end(), false) != fixed.end()) {
        scanned = scan_csv_records(reader, &ds->vars, fixed, ds->csv, scan, &why, records_read, file);
    } else {
        // The schema settles every variable: the records are read when
        // the step reads them, and here only one is looked for.
        std::vector<std::string> fields;
        int got;
        while ((got = reader.next(&fields, &why)) == 1 && fields.size() == 1 && fields[0].empty() &&
               ds->vars.size() > 1) {
        }
        scanned = got >= 0;
        scan->records = got == 1 ? 1 : 0;
    }
    if (!scanned) {
        *error = "file " + ds->path + ": " + why;
        return false;
    }
    if (in.bad()) {
        *error = "error reading file " + ds->path;
        return false;
    }
    return true;
}

}  // namespace

bool file_stamp(const std::string &path, FileStamp *stamp)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    stamp->device = static_cast<uint64_t>(st.st_dev);
    stamp->inode = static_cast<uint64_t>(st.st_ino);
    stamp->size = static_cast<int64_t>(st.st_size);
    stamp->modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp->changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

const char *workbook_kind(std::string_view head)
{
    static const char zip[] = "PK\x03\x04";
    static const char ole2[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head.substr(0, 4) == std::string_view(zip, 4))
        return "a spreadsheet workbook (.xlsx or .ods, a zip archive)";
    if (head.substr(0, 8) == std::string_view(ole2, 8))
        return "a spreadsheet workbook (.xls, Excel 97-2003)";
    return nullptr;
}

char detect_delimiter(const std::string &sample, bool cut)
{
    char best = ',';
    size_t best_fields = 0;
    bool best_consistent = false;
    for (char delimiter : {',', ';', '\t'}) {
        std::vector<size_t> counts = field_counts(sample, cut, delimiter);
        if (counts.empty() || counts[0] < 2)
            continue;
        // R's row names come without a header cell: records may have one
        // field more than the header.
        size_t records = counts.size() > 1 ? counts[1] : counts[0];
        bool consistent = (records == counts[0] || records == counts[0] + 1) &&
                          std::all_of(counts.begin() + 1, counts.end(), [&](size_t n) { return n == records; });
        // A delimiter that splits every record alike beats one that does
        // not; among equals, the finer split of the header.
        if ((consistent && !best_consistent) || (consistent == best_consistent && counts[0] > best_fields)) {
            best = delimiter;
            best_fields = counts[0];
            best_consistent = consistent;
        }
    }
    return best;
}

bool is_valid_utf8(std::string_view text, bool cut)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;   // overlong
            else if (c == 0xED)
                hi = 0x9F;   // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            if (i + k == n)
                return cut;
            unsigned b = p[i + k];
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
                return false;
        }
        i += len;
    }
    return true;
}

std::string latin1_to_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool load_csv_file(DataSet *ds, const CsvRequest &request, std::vector<std::string> *notes,
                   const std::function<void(long)> &records_read, std::string *error)
{
    const std::string &source = request.data_source.empty() ? ds->path : request.data_source;
    ds->tally = CsvTally();
    FileStamp before;
    const bool stamped = file_stamp(source, &before);
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        *error = "cannot open file " + ds->path + ": " + std::strerror(errno);
        return false;
    }
    std::string sample(kSampleSize, '\0');
    in.read(&sample[0], static_cast<std::streamsize>(sample.size()));
    sample.resize(static_cast<size_t>(in.gcount()));
    bool cut = sample.size() == kSampleSize;
    if (const char *kind = workbook_kind(sample)) {
        *error = "file " + ds->path + " is " + kind + ", not CSV text: open it in its spreadsheet program and "
                 "save the sheet as CSV (comma-separated values), then read that file";
        return false;
    }
    if (sample.empty() || sample == "\xEF\xBB\xBF") {
        *error = "file " + ds->path + " is empty: a CSV file starts with a header line naming the variables";
        return false;
    }
    CsvDialect &dialect = ds->csv;
    dialect = CsvDialect();
    dialect.na = request.na;
    dialect.delimiter = request.delimiter ? request.delimiter : detect_delimiter(sample, cut);
    dialect.decimal = request.decimal ? request.decimal : dialect.delimiter == ';' ? ',' : '.';
    dialect.latin1 = !is_valid_utf8(sample, cut);
    CsvScan scan;
    CsvFile file{source, before};
    const CsvFile *file_ptr = stamped ? &file : nullptr;
    std::vector<std::pair<std::string, std::string>> renamed;
    if (!read_once(in, file_ptr, ds, request, records_read, &scan, &renamed, error))
        return false;
    if (scan.invalid_utf8 && !dialect.latin1) {
        dialect.latin1 = true;
        scan = CsvScan();
        if (!read_once(in, file_ptr, ds, request, records_read, &scan, &renamed, error))
            return false;
    }
    if (scan.records == 0) {
        *error = "file " + ds->path + " has a header line but no records: there are no observations to read";
        return false;
    }
    FileStamp after;
    if (scan.complete && stamped && file_stamp(source, &after) && after == before) {
        ds->tally.complete = true;
        ds->tally.records = scan.records;
        ds->tally.end_offset = scan.end.offset;
        ds->tally.end_line = scan.end.line;
        ds->tally.stamp = after;
    }
    settle_formats(ds);
    if (dialect.delimiter != ',')
        notes->push_back("File " + ds->path + " has its fields separated by " + delimiter_words(dialect.delimiter) +
                         (dialect.decimal == ',' ? "; numbers are read with a decimal comma." : "."));
    else if (dialect.decimal == ',')
        notes->push_back("Numbers in file " + ds->path + " are read with a decimal comma.");
    if (dialect.latin1)
        notes->push_back("File " + ds->path + " is not UTF-8 text: it was read as Latin-1 (ISO 8859-1) and "
                         "converted to UTF-8.");
    if (!renamed.empty())
        notes->push_back(renaming_note(ds->name.empty() ? ds->path : ds->name, renamed));
    return true;
}

}  // namespace host
