// Resources of one procedure step, held by the host and released when the
// step ends, whether it ended normally or through host_end_procedure.
#ifndef DUALMAP_HOST_STEP_STATE_H
#define DUALMAP_HOST_STEP_STATE_H

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <string>
#include <vector>

namespace host {

class StepState {
public:
    StepState() = default;
    ~StepState();                     // runs the cleanups, newest first
    StepState(const StepState &) = delete;
    StepState &operator=(const StepState &) = delete;

    // The statements of the step and where they start in the program, so
    // the parser can report program line and column.
    std::string text;
    int first_line = 1;
    int number = 0;                   // 1-based step number in the program

    // Registers work to do when the step ends (free a block, close a file).
    void on_end(std::function<void()> cleanup) { cleanups_.push_back(std::move(cleanup)); }

    // Blocks the allocators handed out and not yet freed, with their sizes;
    // whatever is left when the step ends is returned then.
    std::unordered_map<void *, size_t> blocks;
    size_t block_bytes = 0;

private:
    std::vector<std::function<void()>> cleanups_;
};

}  // namespace host

#endif
