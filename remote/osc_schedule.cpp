#include "remote/osc_schedule.h"

#include "base/steady_clock.h"
#include "remote/cart_wall.h"

#include <algorithm>
#include <climits>
#include <string>

namespace selvio::remote {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kLeadNs = std::int64_t{kScheduleLeadMs} * kNsPerMs;

}  // namespace

OscSchedule::OscSchedule(CartWall& wall, QObject* parent)
    : QObject(parent), wall_(wall), clock_(&steadyNowNs) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &OscSchedule::runDue);
}

void OscSchedule::setClock(Clock clock) {
    clock_ = std::move(clock);
    arm();
}

void OscSchedule::add(const Command& command, std::int64_t dueNs) {
    if (command.action == Action::Subscribe) return;
    if (held_.size() >= kMaxHeld) {
        const auto first =
            std::min_element(held_.begin(), held_.end(),
                             [](const Held& a, const Held& b) { return a.added < b.added; });
        held_.erase(first);
        static const std::string why =
            std::to_string(kMaxHeld) + " held already; the one added first made room";
        full_.dropped(why.c_str());
    }
    const std::int64_t runNs = command.action == Action::Press ? dueNs - kLeadNs : dueNs;
    held_.push_back({command, dueNs, runNs, added_++});
    arm();
}

std::optional<std::int64_t> OscSchedule::nextNs() const {
    if (held_.empty()) return std::nullopt;
    return std::min_element(held_.begin(), held_.end(),
                            [](const Held& a, const Held& b) { return a.runNs < b.runNs; })
        ->runNs;
}

void OscSchedule::runDue() {
    const std::int64_t now = clock_();
    // Taken out of the queue before any runs: the wall may take its time, and what it does
    // must find the queue as it will be.
    std::vector<Held> due;
    const auto split = std::stable_partition(held_.begin(), held_.end(),
                                             [&](const Held& held) { return held.runNs > now; });
    due.assign(split, held_.end());
    held_.erase(split, held_.end());
    // In order of time, and in the order they came for the same time.
    std::sort(due.begin(), due.end(), [](const Held& a, const Held& b) {
        return a.runNs != b.runNs ? a.runNs < b.runNs : a.added < b.added;
    });
    for (const Held& held : due) {
        if (held.command.action == Action::Press)
            wall_.pressAt(held.command.index, held.dueNs);
        else
            runCommand(wall_, held.command, Origin::Scheduled);
    }
    arm();
}

void OscSchedule::arm() {
    const auto next = nextNs();
    if (!next) {
        timer_.stop();
        return;
    }
    // Rounded up, so that the timer never fires before the time; one that fires early all the
    // same runs nothing and is set again.
    const std::int64_t waitNs = std::max<std::int64_t>(0, *next - clock_());
    const std::int64_t waitMs = std::min<std::int64_t>((waitNs + kNsPerMs - 1) / kNsPerMs, INT_MAX);
    timer_.start(static_cast<int>(waitMs));
}

}  // namespace selvio::remote
