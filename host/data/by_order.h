// Delivering a data set in BY order when it is not stored in that order.
//
// A step with BY variables (and without NOTSORTED) first reads the stored
// order up to the first observation out of place. Data already in order are
// then read as stored, so sorting never changes what sorted data give;
// otherwise a NOTE says so and the observations come sorted, stably (ties
// keep their stored order), by the values the reader checks the order with:
// numbers with the missing values first (._ . .A-.Z), texts bytewise
// without trailing blanks, DESCENDING reversing both. A SQLite table is
// read again through ORDER BY; a PostgreSQL server always sorts
// (host/data/postgres.h); a CSV file is indexed and read record by record
// in sorted order.
//
// The CSV index keeps, per record, where it starts (8 bytes), its line (4)
// and one 8-byte key per BY variable, whose unsigned order is the reader's
// order (distinct texts are ranked once). Memory grows with the number of
// records, never with their width: about 32 bytes a record with one BY
// variable while sorting (8 more for each further one), 16 after.
#ifndef DUALMAP_HOST_DATA_BY_ORDER_H
#define DUALMAP_HOST_DATA_BY_ORDER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/data/libraries.h"
#include "host/data/reader.h"

namespace host {

// A key of the number whose unsigned order is compare_numbers' order: the
// missing values ._ . .A to .Z are 0 to 27, then every number by value
// (-0 and 0 the same).
uint64_t number_order_key(double value);

// A source delivering the records of the CSV file of ds sorted stably by
// the variables by (0-based) with their descending flags. Reads the whole
// file once first, so a malformed record is reported here (the error names
// file and line); null with *error then, or when the file holds more
// records or lines than the index counts (4294967294).
std::unique_ptr<RowSource> open_csv_in_by_order(const DataSet &ds, const std::vector<size_t> &by,
                                                const std::vector<bool> &descending, std::string *error);

}  // namespace host

#endif
