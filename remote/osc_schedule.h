#pragma once
// The commands of OSC bundles for later, held until their time. One queue on the GUI thread and a
// single timer (Qt::PreciseTimer, to the millisecond) set to the earliest of them. A press goes to
// the wall kScheduleLeadMs before its time, with that time, so that the wall can have the sound
// ready and place its first sample exactly then; a stop or a fade runs at its time, as the
// operator would run it then.
//
// The times are on the steady clock (CLOCK_MONOTONIC): the time tag was turned into it by the
// wall clock's offset when the bundle came, so a later step of the wall clock (an NTP correction)
// does not move what is already held.
//
// At most kMaxHeld commands are held; one more pushes out the one added first, which says so on
// standard error (at most a line a second).

#include "remote/rate_limited_report.h"
#include "remote/remote_command.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace selvio::remote {

class CartWall;

class OscSchedule : public QObject {
    Q_OBJECT
public:
    // The steady clock in ns, or a test's.
    using Clock = std::function<std::int64_t()>;

    explicit OscSchedule(CartWall& wall, QObject* parent = nullptr);

    // Holds command until dueNs (steady clock, ns); one that is due already runs on the next
    // turn of the event loop. Subscribe is the OSC server's own and is not held.
    void add(const Command& command, std::int64_t dueNs);
    // Runs what is due by the clock and sets the timer for the rest: what the timer calls.
    void runDue();

    std::size_t held() const { return held_.size(); }
    // When the timer is next due to run something (steady clock, ns); none when nothing is held.
    std::optional<std::int64_t> nextNs() const;
    void setClock(Clock clock);

    static constexpr std::size_t kMaxHeld = 64;

private:
    struct Held {
        Command command;
        std::int64_t dueNs = 0;
        std::int64_t runNs = 0;  // a press: kScheduleLeadMs before dueNs
        std::uint64_t added = 0;
    };

    void arm();

    CartWall& wall_;
    Clock clock_;
    std::vector<Held> held_;  // a few dozen at most: a scan is cheaper than keeping them sorted
    std::uint64_t added_ = 0;
    QTimer timer_;
    RateLimitedReport full_{"OSC scheduled command", "dropped"};
};

}  // namespace selvio::remote
