// Writing an output data set: the procedure's write list.
//
// The variables are declared first (the input's BY variables, then those
// the procedure adds with their value places); each observation is taken
// from those places and written at once. Nothing reaches the data set's
// own name before the step ends well: a CSV data set is written to a
// temporary file (with its schema) that replaces the target at the end
// (host/files.h: made exclusively, never over a file that is not a
// regular file, the pair replaced under the directory's lock),
// and a SQLite table is written in one transaction. A failed step leaves
// an existing data set as it was; a PostgreSQL table likewise (see
// host/data/postgres.h). The tables a step writes into one SQLite
// file share one transaction (a second connection could not write while
// the first holds its lock), so the file gets all of them or none.
#ifndef DUALMAP_HOST_DATA_WRITER_H
#define DUALMAP_HOST_DATA_WRITER_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/data/libraries.h"
#include "module/host_abi.h"

namespace host {

class SqliteBatch;
class TableWriter;
class ReplacementFile;

class DataWriter {
public:
    // A writer for ds with room declared for capacity variables. batch is
    // the step's transaction on ds's SQLite file (null for a CSV file).
    DataWriter(DataSet &ds, int capacity, std::shared_ptr<SqliteBatch> batch = nullptr);
    ~DataWriter();  // discards whatever was not finished
    DataWriter(const DataWriter &) = delete;
    DataWriter &operator=(const DataWriter &) = delete;

    // The BY variables of by (a BY list of input) become variables whose
    // values come from input's current group.
    bool add_by(DataSet &input, const parser::ByList *by, std::string *error);

    // A variable described by desc whose value is read from value at each
    // put. desc.number > 0 marks a name taken from that input variable:
    // where it clashes with a name of the procedure's own (without regard
    // to case) the input's variable is renamed, with a note. Two names of
    // the procedure's own that clash are an error.
    bool add(const host_vardesc &desc, const void *value, std::string *error);

    // Declaration is complete: opens the temporary file or the transaction.
    bool ready(std::string *error);

    // Takes the current values of every variable.
    bool put(std::string *error);

    // Writes the observation taken last.
    bool write(std::string *error);

    // Ends writing: success replaces the target (or commits), otherwise
    // everything written is dropped. False with *error when the target
    // could not be replaced.
    bool finish(bool success, std::string *error);

    long observations() const { return count_; }
    size_t variables() const { return columns_.size(); }
    bool is_ready() const { return ready_; }

private:
    struct Column {
        std::string name, label;
        bool numeric = true;
        int length = 8;
        const void *value = nullptr;
        DataSet *input = nullptr;   // a BY variable of this input
        size_t input_var = 0;
        bool incoming = false;      // named after an input variable
    };
    // Gives c (named after an input variable) the first free name
    // NAME_1, NAME_2 ... and notes it in the log.
    void rename_incoming(Column &c);
    bool write_schema(std::string *error);
    void discard();

    DataSet &ds_;
    std::vector<Column> columns_;
    std::vector<double> nums_;
    std::vector<std::string> texts_;
    bool ready_ = false, finished_ = false;
    long count_ = 0;
    // CSV: the data and the schema, each beside its target until the end
    std::unique_ptr<ReplacementFile> csv_, schema_;
    // SQLite: the step's transaction on the file (null: one of its own)
    std::shared_ptr<SqliteBatch> batch_;
    // A SQLite or PostgreSQL table
    std::unique_ptr<TableWriter> table_;
};

}  // namespace host

#endif
