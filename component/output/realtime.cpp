#include "component/output/realtime.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace selvio {

namespace {

constexpr int kRealtimeKitTimeoutMs = 300;
// RealtimeKit grants real-time only to processes that bound their real-time CPU time: a thread
// that spins is then stopped by the kernel instead of freezing the desktop.
constexpr rlim_t kRealtimeCpuLimitUs = 200'000;

}  // namespace

pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool makeCurrentThreadRealtime() {
    // A thread its library already made real-time (PipeWire's module, SDL) keeps its priority.
    int policy = 0;
    sched_param current{};
    if (::pthread_getschedparam(::pthread_self(), &policy, &current) == 0) {
        policy &= ~SCHED_RESET_ON_FORK;
        if (policy == SCHED_FIFO || policy == SCHED_RR) return true;
    }
    sched_param param{};
    param.sched_priority = kAudioThreadPriority;
    // Reset on fork: a process started from this thread does not inherit real-time scheduling.
    return ::pthread_setschedparam(::pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

void askRealtimeKit(pid_t thread, std::shared_ptr<std::atomic<bool>> granted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTTIME, &limit) != 0) return;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kRealtimeCpuLimitUs) {
        limit.rlim_cur = limit.rlim_max = kRealtimeCpuLimitUs;
        if (::setrlimit(RLIMIT_RTTIME, &limit) != 0) return;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.RealtimeKit1"),
                                       QStringLiteral("/org/freedesktop/RealtimeKit1"),
                                       QStringLiteral("org.freedesktop.RealtimeKit1"),
                                       QStringLiteral("MakeThreadRealtimeWithPID"));
    call << static_cast<qulonglong>(::getpid()) << static_cast<qulonglong>(thread)
         << static_cast<uint>(kAudioThreadPriority);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kRealtimeKitTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [granted = std::move(granted)](QDBusPendingCallWatcher* answered) {
                         if (!answered->isError()) granted->store(true, std::memory_order_relaxed);
                         answered->deleteLater();
                     });
}

}  // namespace selvio
