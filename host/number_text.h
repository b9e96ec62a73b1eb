// The host's one number formatter: the texts of numbers in fixed-width
// fields, for the data values' default format (host/data/values.h) and for
// the listing's cells (host/listing/listing.h).
//
// The two uses share every form and differ only in two choices, given as
// parameters: how an exponent is written, and which form wins when both
// the plain and the exponent form fit. Data values show a number most
// exactly in few characters ("1.5E-7"); listing cells line up in columns
// with a fixed number of mantissa digits ("1.50E-07"). Texts that must
// read back as the same double (values written to data sets) do not come
// from here but from shortest_number in host/data/values.h.
#ifndef DUALMAP_HOST_NUMBER_TEXT_H
#define DUALMAP_HOST_NUMBER_TEXT_H

#include <string>

namespace host {

// How the exponent form of a number is written.
enum class ExponentStyle {
    Compact,  // "1.5E-7", "2E15": significant mantissa digits only, the exponent's own digits
    Printf,   // "1.50E-07": every decimal asked for, a signed exponent of two digits at least (C's %E)
};

// Which form the best fit takes when a plain and an exponent form fit.
enum class BestFit {
    MostExact,    // the one that reads back closer to the value; the plain one on a tie
    ThreeDigits,  // the plain one while it keeps three significant digits
};

// value with decimals digits after the point (C's %f); a value that rounds
// to zero has no minus sign ("0.00", not "-0.00").
std::string fixed_text(double value, int decimals);

// The exponent form of value with the most decimals, at most `most` (and
// 16), whose text has at most width characters; "" when none fits or the
// value is not finite.
std::string exponent_text(double value, int most, int width, ExponentStyle style);

// value in at most width characters, unpadded: "0" for zero, a whole
// number below 1E15 in its digits when they fit, else the plain or the
// exponent form by rule (exponents written Compact for MostExact, Printf
// for ThreeDigits). "" when nothing fits; the caller decides what then
// fills the field.
std::string best_text(double value, int width, BestFit rule);

}  // namespace host

#endif
