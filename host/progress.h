// The progress line: what a long step is doing, on the terminal.
//
// A step that has run longer than a delay (two seconds by default) shows
// one line on standard error, rewritten in place: the observations read,
// the second reading of a group with its share done, then the table and
// decomposition that follow the reading. Nothing is shown when standard
// error is not a terminal, so logs and pipes never see it. Any other text
// written to the screen erases the line first.
#ifndef DUALMAP_HOST_PROGRESS_H
#define DUALMAP_HOST_PROGRESS_H

#include <chrono>
#include <string>

namespace host {

class Progress {
public:
    // fd: where the line goes, shown only when it is a terminal; a negative
    // delay turns the line off.
    Progress(int fd, double delay_seconds);

    void begin_step(int number);
    // The records of data set name are scanned for its variables.
    void begin_scan(const std::string &name);
    void end_scan();
    void end_step();
    // A group of observations starts: a BY group, or all of them.
    void begin_group(bool by_group);
    void observation();
    // count observations read at once (a group counted without delivery).
    void observations(long count);
    void rewound();
    void group_read();
    // The procedure is working (it polls the host between operations).
    void working();
    // Erases the line before other text reaches the screen.
    void erase();

private:
    enum class Phase { Idle, Scanning, Reading, ReadingAgain, Computing };
    using Clock = std::chrono::steady_clock;

    void enter(Phase phase, bool draw_now);
    void update(bool changed);
    std::string text() const;

    int fd_;
    bool enabled_;
    Clock::duration delay_;
    Clock::time_point step_start_, last_draw_;
    Phase phase_ = Phase::Idle;
    bool phase_drawn_ = true;
    bool shown_ = false;
    bool in_step_ = false;
    int step_ = 0, group_ = 0;
    std::string scanned_;
    long read_ = 0, first_pass_ = 0;
};

}  // namespace host

#endif
