// Splitting a dualmap program into its steps.
//
// A step starts with DUALMAP (or PROC DUALMAP) and ends at RUN;, QUIT;, the
// next step or the end of the text. Comments (/* */ and * ...;) may stand
// anywhere a statement may. Any other statement outside a step is an error.
#ifndef DUALMAP_CLI_PROGRAM_H
#define DUALMAP_CLI_PROGRAM_H

#include <string>
#include <vector>

namespace cli {

struct Step {
    // The step's text from the start of the program line where it begins,
    // with what precedes the step on that line blanked: columns in it are
    // program columns, and lines count from `line`.
    std::string text;
    int line = 1;   // program line where the step starts
};

struct ProgramError {
    int line = 1;
    int column = 1;
    std::string message;
};

// Splits program into steps; statements that belong to no step are
// reported in *errors and skipped.
std::vector<Step> split_program(const std::string &program, std::vector<ProgramError> *errors);

// A data set named by an option of a step's DUALMAP statement.
struct DataSetOption {
    std::string option;  // "DATA", "OUTC" or "OUTF"
    std::string name;    // as written; a quoted name without its quotes
    bool quoted = false; // a quoted name is a path
};

// The data sets the DUALMAP statement of step names (DATA=, OUTC=, OUTF=),
// found before any step runs so that no output file of the run is opened
// over them. Options the scan cannot read are left to the step's parser.
std::vector<DataSetOption> data_set_options(const Step &step);

// Whether the report files are rewritten after step number `step` (from
// 1): after steps 1, 2, 4, 8, ... Each rewrite holds every step so far, so
// rewriting after every step would cost the square of the steps; at
// doubling points the rewrites add up to about twice the final report.
bool report_due_after(int step);

}  // namespace cli

#endif
