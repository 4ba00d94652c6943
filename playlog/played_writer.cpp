#include "playlog/played_writer.h"

#include "base/error_line.h"
#include "base/file_descriptor.h"
#include "base/once_per_second.h"
#include "base/regular_file.h"

#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvio::playlog {

namespace {

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The number of bytes written before an error stopped it, and the error (0: all written).
struct Written {
    std::size_t bytes = 0;
    int error = 0;
};

Written writeAll(int fd, const QByteArray& bytes) {
    Written written;
    const auto size = static_cast<std::size_t>(bytes.size());
    while (written.bytes < size) {
        const ssize_t n = ::write(fd, bytes.constData() + written.bytes, size - written.bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written.error = n < 0 ? errno : ENOSPC;
            break;
        }
        written.bytes += static_cast<std::size_t>(n);
    }
    return written;
}

// Why the folder cannot take the log's files; empty when it can.
QString folderProblem(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) return reason(errno);
    if (!S_ISDIR(status.st_mode)) return QStringLiteral("not a folder");
    if (::access(name.constData(), W_OK | X_OK) != 0) return reason(errno);
    return {};
}

void say(const QString& line) { errorLine("played log: %s", line.toLocal8Bit().constData()); }

QString plays(std::size_t count) {
    return count == 1 ? QStringLiteral("1 play") : QStringLiteral("%1 plays").arg(count);
}

}  // namespace

QString writeRecord(const QString& folder, const PlayedRecord& record) {
    // Local time of the machine at each moment, with its own offset (a change of summer time
    // during a play gives its start and its end different offsets).
    PlayedRecord local = record;
    local.start = record.start.toLocalTime();
    local.end = record.end.toLocalTime();
    const QString path = folder + QLatin1Char('/') + playedFileName(local.end.date());
    // Whoever may write in the folder (a station's share) may have put a link or a FIFO under
    // the day's name: the line would go into whatever file the link names, or wait for good.
    std::string problem;
    FileDescriptor fd(openRegularFile(QFile::encodeName(path).constData(),
                                      O_WRONLY | O_APPEND | O_CREAT, 0644, problem));
    if (!fd.valid())
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(problem.c_str()));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return QStringLiteral("%1: %2").arg(path, reason(errno));
    const QByteArray line =
        (status.st_size == 0 ? playedHeader() : QByteArray()) + playedLine(local);
    const Written written = writeAll(fd.get(), line);
    if (written.error != 0) {
        // A line cut short would read as a play that never was: the file goes back to its
        // length before it (the writer is the folder's only one).
        const bool cutShort = written.bytes > 0 && ::ftruncate(fd.get(), status.st_size) != 0;
        return QStringLiteral("%1: %2%3")
            .arg(path, reason(written.error),
                 cutShort ? QStringLiteral(" (the start of its line stays in the file)")
                          : QString());
    }
    // A share may say only now that the line did not reach it.
    if (fd.close() != 0) return QStringLiteral("%1: %2").arg(path, reason(errno));
    return {};
}

struct PlayedWriter::Shared {
    std::mutex mutex;
    std::condition_variable wake;      // the writer's: plays wait, or the close came
    std::condition_variable finished;  // the close's: the writer has written all
    std::deque<PlayedRecord> waiting;
    // The writer is busy: with its look at the folder at start, then with a play taken from
    // waiting.
    bool writing = true;
    bool closing = false;
    bool done = false;
};

PlayedWriter::PlayedWriter(QString folder)
    : folder_(std::move(folder)), shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([shared = shared_, folder = folder_] { writePlays(shared, folder); });
}

PlayedWriter::~PlayedWriter() {
    std::unique_lock lock(shared_->mutex);
    shared_->closing = true;
    shared_->wake.notify_one();
    const bool done =
        shared_->finished.wait_for(lock, kCloseWait, [this] { return shared_->done; });
    lock.unlock();
    // Held by the disk: the thread keeps what it shares with this writer alive on its own.
    if (done)
        thread_.join();
    else
        thread_.detach();
}

bool PlayedWriter::add(PlayedRecord record) {
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->waiting.size() < kCapacity) {
            shared_->waiting.push_back(std::move(record));
            shared_->wake.notify_one();
            return true;
        }
    }
    if (fullReports_.allow())
        say(QStringLiteral("%1 does not answer; %2 plays wait, the newest are not recorded")
                .arg(folder_)
                .arg(kCapacity));
    return false;
}

bool PlayedWriter::idle() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->waiting.empty() && !shared_->writing;
}

// It holds the lock only to take a play or to say it is done, never while it writes.
void PlayedWriter::writePlays(const std::shared_ptr<Shared>& shared, const QString& folder) {
    // Said once, at start, so that a folder mistyped or not mounted shows before the first play
    // is lost.
    if (const QString problem = folderProblem(folder); !problem.isEmpty())
        say(QStringLiteral("the folder %1 cannot be written (%2); plays are recorded once it can")
                .arg(folder, problem));
    OncePerSecond reports;
    std::size_t unsaid = 0;  // plays lost since the last line said so
    std::unique_lock lock(shared->mutex);
    shared->writing = false;
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->closing || !shared->waiting.empty(); });
        if (shared->waiting.empty()) break;
        const PlayedRecord record = std::move(shared->waiting.front());
        shared->waiting.pop_front();
        shared->writing = true;
        lock.unlock();
        if (const QString failed = writeRecord(folder, record); !failed.isEmpty()) {
            ++unsaid;
            if (reports.allow()) {
                say(QStringLiteral("%1; %2 not recorded").arg(failed, plays(unsaid)));
                unsaid = 0;
            }
        }
        lock.lock();
        shared->writing = false;
    }
    shared->done = true;
    shared->finished.notify_all();
}

}  // namespace selvio::playlog
