/*
 * Draws a one-line status for the current step on a terminal and rewrites it in place. begin_step
 * starts the clock; begin_scan, begin_group, rewound and group_read move between phases;
 * observation and observations count records; end_scan and end_step erase the line. Nothing is
 * drawn unless the descriptor is a terminal and the delay is in range, a step is running, and the
 * delay since the step began has passed. Within one phase, redraws come at most once per kRedraw.
 */
#include "host/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "host/files.h"

namespace host {

namespace {

// The clock is read once per this many observations: reading it per
// observation would cost more than the observation.
constexpr long kObservationsPerLook = 4096;
// Shortest gap between two redraws of the same phase.
constexpr auto kRedraw = std::chrono::milliseconds(250);
constexpr double kLongestDelay = 365.0 * 24 * 3600;

// Inserts a comma before each group of three digits counted from the right: 1234567 gives commas
// before indexes 1 and 4, so "1,234,567".
std::string grouped(long n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

// A delay past a year is as good as never, and keeps the conversion to
// clock ticks in range.
Progress::Progress(int fd, double delay_seconds)
    : fd_(fd), enabled_(delay_seconds >= 0 && delay_seconds < kLongestDelay && isatty(fd) == 1),
      delay_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(enabled_ ? delay_seconds : 0.0)))
{
}

// Clears any line left from before and resets the group and first-pass counts. Its start time is
// what both the delay and the elapsed seconds are measured from.
void Progress::begin_step(int number)
{
    erase();
    step_ = number;
    group_ = 0;
    first_pass_ = 0;
    phase_ = Phase::Idle;
    in_step_ = true;
    step_start_ = Clock::now();
}

void Progress::begin_scan(const std::string &name)
{
    scanned_ = name;
    enter(Phase::Scanning, true);
}

void Progress::end_scan()
{
    erase();
    phase_ = Phase::Idle;
}

void Progress::end_step()
{
    erase();
    phase_ = Phase::Idle;
    in_step_ = false;
}

void Progress::begin_group(bool by_group)
{
    // BY groups are numbered from 1; 0 means no BY groups, and text() then leaves the group out.
    group_ = by_group ? group_ + 1 : 0;
    first_pass_ = 0;
    enter(Phase::Reading, true);
}

void Progress::observation()
{
    if (phase_ != Phase::Reading && phase_ != Phase::ReadingAgain && phase_ != Phase::Scanning)
        enter(Phase::Reading, true);
    if (++read_ % kObservationsPerLook == 0)
        update(false);
}

void Progress::observations(long count)
{
    if (phase_ != Phase::Reading && phase_ != Phase::ReadingAgain && phase_ != Phase::Scanning)
        enter(Phase::Reading, true);
    read_ += count;
    // A batch is counted at once, so the clock is read on every call.
    update(false);
}

void Progress::rewound()
{
    enter(Phase::ReadingAgain, true);
}

void Progress::group_read()
{
    // The count at the end of the group's first reading becomes the denominator shown while it is
    // read again; begin_group clears it for the next group.
    if (phase_ == Phase::Reading && first_pass_ == 0)
        first_pass_ = read_;
    // Drawn at the next sign of work: a group read again comes first.
    if (phase_ == Phase::Reading || phase_ == Phase::ReadingAgain)
        enter(Phase::Computing, false);
}

void Progress::working()
{
    update(false);
}

void Progress::erase()
{
    if (!shown_)
        return;
    write_all(fd_, "\r\033[K");
    shown_ = false;
}

void Progress::enter(Phase phase, bool draw_now)
{
    // Every phase but Computing starts its count from zero.
    if (phase != Phase::Computing)
        read_ = 0;
    phase_ = phase;
    // Cleared so that the next update draws even inside kRedraw.
    phase_drawn_ = false;
    if (draw_now)
        update(true);
}

void Progress::update(bool changed)
{
    if (!enabled_ || !in_step_ || phase_ == Phase::Idle)
        return;
    Clock::time_point now = Clock::now();
    // Short steps finish before the delay and never show a line.
    if (now - step_start_ < delay_)
        return;
    if (!changed && phase_drawn_ && now - last_draw_ < kRedraw)
        return;
    std::string line = text();
    winsize size{};
    // On an 80-column screen an 85-character line is cut to 79 characters.
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && line.size() >= size.ws_col)
        line.resize(size.ws_col - 1u);  // a wrapped line could not be rewritten in place
    write_all(fd_, "\r\033[K" + line);  // a screen that refuses it loses nothing else
    shown_ = true;
    phase_drawn_ = true;
    last_draw_ = now;
}

std::string Progress::text() const
{
    std::string s = "DUALMAP step " + std::to_string(step_);
    if (group_ > 0)
        s += ", BY group " + std::to_string(group_);
    s += ": ";
    switch (phase_) {
    case Phase::Scanning:
        s += "scanning data set " + scanned_ + " for its variables: " + grouped(read_) + " records";
        break;
    case Phase::Reading:
        s += "reading observations: " + grouped(read_);
        break;
    case Phase::ReadingAgain:
        s += "reading observations again: " + grouped(read_);
        if (first_pass_ > 0)
            s += " of " + grouped(first_pass_) + " (" + std::to_string(read_ * 100 / first_pass_) + "%)";
        break;
    case Phase::Computing:
        s += grouped(first_pass_) +
             " observations read; building the table and decomposing its inertia";
        break;
    case Phase::Idle:
        break;
    }
    // Whole seconds since begin_step, truncated.
    long seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - step_start_).count();
    return s + " (" + std::to_string(seconds) + " s)";
}

}  // namespace host
