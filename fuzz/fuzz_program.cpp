// Fuzz target: whole programs. The text is split into steps and each step
// runs through the statement parser, the option checks and, when it parses,
// the analysis of a small data set in the WORK library. Bad programs must
// end their step with an error code, never crash or leave the host in a
// state the next step trips over.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/program.h"
#include "host/log.h"
#include "host/runtime.h"
#include "host/steps.h"
#include "module/module.h"

#include "fuzz/scratch_file.h"

namespace {

// A WORK library with a survey (t), a frequency table (f) and a Burt table
// (b), made once per process.
const std::string &work_dir()
{
    static const std::string dir = [] {
        const std::string name = scratch_folder("program");
        std::ofstream(std::string(name) + "/t.csv")
            << "id,a,b,c,w,g\nr1,x,p,1,2,1\nr2,y,q,2,1,1\nr3,x,r,3,1,1\nr4,z,p,1,-1,2\n"
               "r5,y,q,2,3,2\nr6,z,r,3,1,2\nr7,x,q,.,1,2\n";
        std::ofstream(std::string(name) + "/f.csv")
            << "id,c1,c2,c3\nr1,4,2,0\nr2,1,5,2\nr3,0,2,6\nr4,3,3,3\n";
        std::ofstream(std::string(name) + "/b.csv")
            << "x1,x2,y1,y2\n3,0,2,1\n0,2,1,1\n2,1,3,0\n1,1,0,2\n";
        return name;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;   // long programs only repeat what short ones reach
    const std::string program(reinterpret_cast<const char *>(data), size);

    host::Settings settings;
    settings.work_dir = work_dir();
    settings.tmp_dir = work_dir();
    settings.listing_file = "/dev/null";
    settings.plots = false;
    settings.memsize = 64 << 20;
    host::Session session(settings);
    session.log().capture(true);
    mcn_main(session.context(), nullptr);

    std::vector<cli::ProgramError> errors;
    int number = 0;
    for (const cli::Step &step : cli::split_program(program, &errors)) {
        if (++number > 4)
            break;
        host::run_procedure_step(session, &dmap_driver, step.text, step.line, number);
    }
    return 0;
}
