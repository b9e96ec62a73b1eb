// Data libraries and data set handles.
//
// A data set name is resolved to a file: a one-level name NAME is
// WORK/NAME.csv, a two-level name LIB.NAME is PATH/NAME.csv in library LIB
// (or table NAME when LIB is a SQLite file or a PostgreSQL URL), a quoted
// name is a path. A
// data set opened for input reads its variable dictionary at once (with
// NAME.schema.json beside a CSV file when there is one) so that variable
// lists resolve while the statements are parsed. The module holds handles
// as opaque pointers; they belong to the host and die with the step. Output
// data sets are written to the side and only replace their target when the
// step ends well.
#ifndef DUALMAP_HOST_DATA_LIBRARIES_H
#define DUALMAP_HOST_DATA_LIBRARIES_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/data/values.h"

namespace host {

namespace parser {
struct ByList;
}
class DataReader;
class DataWriter;
class SqliteBatch;
class PgBatch;
class PinnedFile;

// The longest character value a variable may hold, in bytes; a longer
// value in the input is an error naming the variable, never cut short.
constexpr size_t kMaxTextBytes = 32767;

struct Variable {
    std::string name;     // the name statements use: the header's text, or one made from it
    std::string header;   // the header's text when the name was made from it, else ""
    int number = 0;       // 1-based position in the data set
    bool numeric = true;
    int length = 8;       // bytes: 8 for numbers, the widest value for texts
    std::string label;    // "" when it has none
    Format format;        // Kind::None when it has none
    // A CSV column of numbers made character by some texts: the first of
    // them and its line; 0 and "" otherwise.
    long text_line = 0;
    std::string text_cell;
};

// How a CSV file is written. Found when the dictionary is read, from the
// file and the command line, and kept so that every later reading agrees.
struct CsvDialect {
    char delimiter = ',';
    char decimal = '.';            // ',': "1,5" reads as 1.5 ("1.5" still does)
    bool latin1 = false;           // bytes are Latin-1 and read as their UTF-8
    std::vector<std::string> na;   // cell texts that are missing in any column
};

// A file as stat() saw it: the same stamp later means the bytes read then
// are (as far as the system tells) the bytes there now.
struct FileStamp {
    uint64_t device = 0, inode = 0;
    int64_t size = -1;
    int64_t modified_ns = 0, changed_ns = 0;
    bool operator==(const FileStamp &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified_ns == o.modified_ns &&
               changed_ns == o.changed_ns;
    }
};

// What the dictionary scan of a CSV file counted, kept so that counting its
// records again can be skipped while the file is as the scan found it.
struct CsvTally {
    bool complete = false;    // the scan read every record of the file
    int64_t records = 0;      // records after the header, blank lines not counted
    uint64_t end_offset = 0;  // where the scan stopped (the end of the file) ...
    long end_line = 0;        // ... and the line number there
    FileStamp stamp;          // the file before and after the scan
};

struct DataSet {
    std::string name;     // as the user wrote it, for messages
    std::string path;     // the file behind it
    bool output = false;
    std::vector<Variable> vars;
    std::map<std::string, std::string> options; // data set options (upper-case keys)
    std::string table;    // the table or view when path is a SQLite file or a PostgreSQL URL
    std::string schema;   // PostgreSQL: the table's schema
    std::string label;    // the data set's label, "" when none
    std::string type;     // the data set's type ("CORR", ...), "" for plain data
    CsvDialect csv;       // a CSV file's dialect
    CsvTally tally;       // a CSV file's records as the dictionary scan counted them
    std::string option;   // the option that named it ("DATA", "OUTC", ...), for messages
    // A CSV input: the file its dictionary was read from, held open so the
    // observations come from that file even if another run replaces it.
    std::shared_ptr<PinnedFile> pinned;

    // The step's BY list when this is the input data set; the parser sets
    // it once the BY statement is read. Null: one group of all observations.
    const parser::ByList *by = nullptr;

    // Reading and writing state, made on first use (host/data/reader.h,
    // host/data/writer.h).
    std::shared_ptr<DataReader> reader;
    std::shared_ptr<DataWriter> writer;

    // The variable of this name (case-insensitive), or else the one whose
    // header text it is; null when none.
    const Variable *find(const std::string &name) const;
};

class DataLibraries {
public:
    DataLibraries(std::string work_dir, std::map<std::string, std::string> libraries);

    // Opens NAME for input, reading its dictionary. A quoted name (quoted
    // = true) is a path. On failure returns null with *error naming the
    // file tried and the cause.
    DataSet *open_input(const std::string &name, bool quoted, std::string *error);

    // Makes a handle for an output data set; nothing is written yet.
    DataSet *open_output(const std::string &name, bool quoted, std::string *error);

    // Why ds cannot be used as it is named: it shares its file (and table)
    // with another data set of the step when either writes it (OUTC= and
    // OUTF= alike, or an output and the input), or with the log, the
    // listing or a report file of the run. "" when nothing collides. The
    // message names both options and the file.
    std::string collision(const DataSet &ds) const;

    // The data set most recently written by a step of this program, or "".
    const std::string &last_written() const { return last_written_; }
    void set_last_written(std::string name) { last_written_ = std::move(name); }

    // Forgets the handles of the step that ended. Output data sets written
    // by the step replace their targets when code (the step's end code) is
    // 0 to 4; otherwise they are discarded, the targets stay as they were,
    // and a note says so for each.
    void end_step(int code = -1);

    // The BY line of the group now being processed ("sex=F age=30"), for
    // the listing; "" without BY variables or between steps.
    const std::string &by_line() const { return by_line_; }
    void set_by_line(std::string line) { by_line_ = std::move(line); }
    // The same group as (BY variable, formatted value) pairs in BY order,
    // for renderers that keep the variables apart; empty as by_line is.
    const std::vector<std::pair<std::string, std::string>> &by_values() const { return by_values_; }
    void set_by_values(std::vector<std::pair<std::string, std::string>> values) { by_values_ = std::move(values); }

    // The step's write transaction on the SQLite file at path, shared by
    // every table the step writes there; it ends with the step.
    std::shared_ptr<SqliteBatch> sqlite_batch(const std::string &path);

    // The step's write transaction on the PostgreSQL database at url, as
    // sqlite_batch.
    std::shared_ptr<PgBatch> postgres_batch(const std::string &url);

    // Resolves NAME to the file it stands for, or "" with *error.
    std::string resolve(const std::string &name, bool quoted, std::string *error) const;

    // As resolve, and *table is the member's table when the library is a
    // SQLite file ("" otherwise). For input the table must exist (matched
    // without regard to case); for output it is the member as written.
    std::string resolve(const std::string &name, bool quoted, bool input, std::string *table,
                        std::string *error) const;

private:
    std::string work_dir_;
    std::map<std::string, std::string> libraries_; // upper-case name -> path
    std::vector<std::unique_ptr<DataSet>> open_;
    std::string last_written_;
    std::string by_line_;
    std::vector<std::pair<std::string, std::string>> by_values_;
    std::map<std::string, std::shared_ptr<SqliteBatch>> batches_; // by file path
    std::map<std::string, std::shared_ptr<PgBatch>> pg_batches_;  // by URL
};

// True when path names a SQLite database: it ends in .sqlite or .db, or the
// file starts with the SQLite header.
bool is_sqlite_path(const std::string &path);

// True when path is a PostgreSQL URL (postgresql:// or postgres://).
bool is_postgres_url(const std::string &path);

}  // namespace host

#endif
