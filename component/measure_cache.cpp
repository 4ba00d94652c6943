#include "component/measure_cache.h"

#include "base/error_line.h"
#include "base/file_descriptor.h"
#include "base/once_per_second.h"
#include "base/regular_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvio {

namespace measure_file {

namespace {

constexpr char kEnd[] = "end";
constexpr qsizetype kFields = 10;
// Far beyond any sound (a float file may hold samples far above full scale), far below what
// would overflow a gain: a figure outside is no measurement of this program's.
constexpr double kFigureBound = 1000.0;
constexpr int kMaxRate = 1'000'000;
constexpr int kMaxChannels = 64;
// The most samples a file's count of non-finite ones can name and stay exact in a double.
constexpr std::uint64_t kMaxCount = std::uint64_t{1} << 53;
// The end line: "end", the count, the checksum, with their tabs and the newline.
constexpr qsizetype kEndLineBytes = 3 + 1 + 20 + 1 + 64 + 1;

// No gated loudness is below the absolute gate: -70 LUFS, with room for rounding.
constexpr double kQuietestLoudness = -70.5;

// The furthest a sound's integrated loudness can lie above its true peak. The K-weighting raises
// high frequencies by 4 dB at most, and the channels' energies add up, each weighted 1.41 at
// most: a full-scale tone of 10 kHz in both channels measures some 3 LU above its true peak, and
// the bound for two channels is 8.5. Figures further apart (a true peak of -100 beside a loudness
// of -30) cannot be of one sound: a cache edited by hand, or damaged in a way its checksum does
// not show, would have the sound raised far over its peaks.
double loudestAbovePeak(int channels) { return 4.0 + 10.0 * std::log10(1.41 * channels); }

// Figures that can belong together: a sound with a gated loudness has samples, so a finite true
// peak, and is no louder than that peak allows.
bool figuresAgree(const Loudness& figures, int channels) {
    if (figures.integrated == -HUGE_VAL) return true;
    return figures.integrated >= kQuietestLoudness && std::isfinite(figures.truePeak) &&
           figures.integrated <= figures.truePeak + loudestAbovePeak(channels);
}

bool figureOk(double value, bool minusInfinity) {
    return (minusInfinity && value == -HUGE_VAL) ||
           (std::isfinite(value) && std::abs(value) <= kFigureBound);
}

QByteArray figureText(double value) {
    return value == -HUGE_VAL ? QByteArray("-inf") : QByteArray::number(value, 'g', 17);
}

QByteArray pathText(const QString& path) { return path.toUtf8().toPercentEncoding("/"); }

QByteArray line(const MeasureRecord& record) {
    const MeasureKey& key = record.key;
    const Loudness& figures = record.figures;
    return QByteArray::number(key.size) + '\t' + QByteArray::number(key.modifiedNs) + '\t' +
           QByteArray::number(key.changedNs) + '\t' + QByteArray::number(key.format.rate) + '\t' +
           QByteArray::number(key.format.channels) + '\t' + figureText(figures.integrated) + '\t' +
           figureText(figures.range) + '\t' + figureText(figures.truePeak) + '\t' +
           QByteArray::number(static_cast<qulonglong>(figures.nonFinite)) + '\t' +
           pathText(key.path);
}

QByteArray checksum(QByteArrayView text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

// A field read only in the form the writer gives it: a number written otherwise ("+1", "1.0",
// " 1") was edited, and so may be the rest.
template <typename Number>
std::optional<Number> integer(const QByteArray& field) {
    bool ok = false;
    const qlonglong value = field.toLongLong(&ok);
    if (!ok || QByteArray::number(value) != field || value < std::numeric_limits<Number>::min() ||
        value > std::numeric_limits<Number>::max())
        return std::nullopt;
    return static_cast<Number>(value);
}

std::optional<double> figure(const QByteArray& field) {
    if (field == "-inf") return -HUGE_VAL;
    bool ok = false;
    const double value = field.toDouble(&ok);
    if (!ok || !std::isfinite(value) || figureText(value) != field) return std::nullopt;
    return value;
}

std::optional<MeasureRecord> record(QByteArrayView text) {
    if (text.size() > kMaxLineBytes) return std::nullopt;
    const QList<QByteArray> fields = text.toByteArray().split('\t');
    if (fields.size() != kFields) return std::nullopt;
    const auto size = integer<std::int64_t>(fields[0]);
    const auto modified = integer<std::int64_t>(fields[1]);
    const auto changed = integer<std::int64_t>(fields[2]);
    const auto rate = integer<int>(fields[3]);
    const auto channels = integer<int>(fields[4]);
    const auto integrated = figure(fields[5]);
    const auto range = figure(fields[6]);
    const auto truePeak = figure(fields[7]);
    const auto nonFinite = integer<std::int64_t>(fields[8]);
    if (!size || !modified || !changed || !rate || !channels || !integrated || !range ||
        !truePeak || !nonFinite || *nonFinite < 0)
        return std::nullopt;
    const QByteArray path = QByteArray::fromPercentEncoding(fields[9]);
    MeasureRecord read;
    read.key = {QString::fromUtf8(path), *size, *modified, *changed, {*rate, *channels}};
    read.figures = {*integrated, *range, *truePeak, static_cast<std::size_t>(*nonFinite)};
    // Written back exactly as read, or it is no record of this program's.
    if (!writable(read) || line(read) != text) return std::nullopt;
    return read;
}

}  // namespace

bool writable(const MeasureRecord& record) {
    const MeasureKey& key = record.key;
    const Loudness& figures = record.figures;
    // A path that UTF-8 cannot carry (a lone surrogate) would read back as another.
    const bool pathOk = key.path.startsWith(QLatin1Char('/')) && !key.path.contains(QChar(0)) &&
                        QString::fromUtf8(key.path.toUtf8()) == key.path;
    return pathOk && key.size >= 0 && key.format.rate > 0 && key.format.rate <= kMaxRate &&
           key.format.channels > 0 && key.format.channels <= kMaxChannels &&
           figureOk(figures.integrated, true) && figureOk(figures.range, false) &&
           figures.range >= 0.0 && figureOk(figures.truePeak, true) &&
           figuresAgree(figures, key.format.channels) && figures.nonFinite <= kMaxCount &&
           line(record).size() <= kMaxLineBytes;
}

QByteArray toText(const std::vector<MeasureRecord>& records) {
    std::vector<QByteArray> lines;
    for (const MeasureRecord& record : records) {
        if (writable(record)) lines.push_back(line(record));
    }
    qsizetype bytes = qsizetype(sizeof(kHeader)) + kEndLineBytes;
    for (const QByteArray& each : lines) bytes += each.size() + 1;
    std::size_t first = 0;
    while (first < lines.size() && (lines.size() - first > kMaxRecords || bytes > kMaxFileBytes))
        bytes -= lines[first++].size() + 1;
    QByteArray out = QByteArray(kHeader) + '\n';
    for (std::size_t n = first; n < lines.size(); ++n) out += lines[n] + '\n';
    out += QByteArray(kEnd) + '\t' + QByteArray::number(qulonglong(lines.size() - first)) + '\t' +
           checksum(out) + '\n';
    return out;
}

std::optional<std::vector<MeasureRecord>> parse(QByteArrayView text) {
    if (text.size() > kMaxFileBytes || !text.endsWith('\n')) return std::nullopt;
    const QByteArrayView header(kHeader);
    if (!text.startsWith(header) || text.size() <= header.size() || text[header.size()] != '\n')
        return std::nullopt;
    // The end line is the last line; the checksum covers every byte before it.
    const qsizetype endAt = text.first(text.size() - 1).lastIndexOf('\n') + 1;
    if (endAt <= header.size()) return std::nullopt;
    const QList<QByteArray> end =
        text.sliced(endAt, text.size() - 1 - endAt).toByteArray().split('\t');
    if (end.size() != 3 || end[0] != kEnd || end[2] != checksum(text.first(endAt)))
        return std::nullopt;
    const auto count = integer<std::int64_t>(end[1]);
    if (!count || *count < 0 || static_cast<std::uint64_t>(*count) > kMaxRecords)
        return std::nullopt;

    std::vector<MeasureRecord> records;
    qsizetype at = header.size() + 1;
    while (at < endAt) {
        const qsizetype next = text.indexOf('\n', at);
        auto read = record(text.sliced(at, next - at));
        if (!read || records.size() == kMaxRecords) return std::nullopt;
        const auto same = [&read](const MeasureRecord& kept) {
            return kept.key.path == read->key.path && kept.key.format == read->key.format;
        };
        if (std::any_of(records.begin(), records.end(), same)) return std::nullopt;
        records.push_back(std::move(*read));
        at = next + 1;
    }
    if (records.size() != static_cast<std::size_t>(*count)) return std::nullopt;
    return records;
}

QString defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/selvioplayer/loudness-figures");
}

}  // namespace measure_file

namespace {

// How long a write waits for another copy writing the same cache, and how often it looks.
constexpr std::chrono::seconds kLockWait{5};
constexpr std::chrono::milliseconds kLockPoll{20};

// What reading the file found.
enum class Found { Absent, Read, Damaged, Unreadable };

struct FileContent {
    Found found = Found::Absent;
    std::vector<MeasureRecord> records;
    QString problem;  // for Unreadable
};

FileContent unreadable(const QString& problem) {
    FileContent content;
    content.found = Found::Unreadable;
    content.problem = problem;
    return content;
}

QString systemWords(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The file is only ever read as a regular file: a link in its place (the cache restored or
// synced from elsewhere, a folder others may write in) is neither read nor written through, and a
// FIFO or a device never holds the thread in its open or its read.
FileContent readFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0) {
        if (errno == ENOENT) return {};
        return unreadable(systemWords(errno));
    }
    std::string problem;
    const FileDescriptor fd(openRegularFile(name.constData(), O_RDONLY, 0, problem));
    if (!fd.valid()) return unreadable(QString::fromLocal8Bit(problem.c_str()));
    // One byte more than the bound: a longer file is damaged, without reading all of it.
    QByteArray text(measure_file::kMaxFileBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < text.size()) {
        const ssize_t n =
            ::read(fd.get(), text.data() + got, static_cast<std::size_t>(text.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable(systemWords(errno));
        if (n == 0) break;
        got += n;
    }
    text.truncate(got);
    FileContent content;
    auto records = measure_file::parse(text);
    content.found = records ? Found::Read : Found::Damaged;
    if (records) content.records = std::move(*records);
    return content;
}

bool samePlace(const MeasureRecord& a, const MeasureRecord& b) {
    return a.key.path == b.key.path && a.key.format == b.key.format;
}

// Holds the lock file beside the cache, so that two copies of the program (each with a settings
// file of its own) sharing one cache never write it at once: each reads what the other wrote
// before it merges and writes. flock is let go by the kernel when its holder dies. Empty when
// held, else why not.
QString lockBeside(const QString& path, FileDescriptor& lock) {
    const QString lockPath = path + QStringLiteral(".lock");
    std::string problem;
    lock.reset(
        openRegularFile(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT, 0600, problem));
    if (!lock.valid())
        return QStringLiteral("%1: %2").arg(lockPath, QString::fromLocal8Bit(problem.c_str()));
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return QStringLiteral("%1: %2").arg(lockPath, systemWords(errno));
        if (std::chrono::steady_clock::now() >= deadline)
            return QStringLiteral("%1 was held by another copy of the program for %2 s")
                .arg(lockPath)
                .arg(kLockWait.count());
        std::this_thread::sleep_for(kLockPoll);
    }
    return {};
}

// Writes text beside path and renames it over path: the file is never seen cut short, and a link
// put in its place meanwhile is replaced itself, never written through. Empty on success.
QString replaceWith(const QString& path, const QByteArray& text) {
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) return systemWords(errno);
    qsizetype done = 0;
    int error = 0;
    while (done < text.size() && error == 0) {
        const ssize_t n = ::write(fd.get(), text.constData() + done,
                                  static_cast<std::size_t>(text.size() - done));
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += n;
    }
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    if (fd.close() != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    if (error == 0) return {};
    ::unlink(temporary.constData());
    return systemWords(error);
}

// What is on disk and what is new, as one: of two records of the same place, the one of the file
// as it was changed last (another copy may have measured it since), ours when they are of the
// same file; never a record this copy found false.
std::vector<MeasureRecord> merged(const std::vector<MeasureRecord>& onDisk,
                                  const std::vector<MeasureRecord>& ours,
                                  const std::vector<MeasureKey>& dropped) {
    std::vector<MeasureRecord> all;
    for (const MeasureRecord& theirs : onDisk) {
        if (std::find(dropped.begin(), dropped.end(), theirs.key) != dropped.end()) continue;
        const auto newer = [&theirs](const MeasureRecord& r) {
            return samePlace(r, theirs) && r.key.changedNs >= theirs.key.changedNs;
        };
        if (std::none_of(ours.begin(), ours.end(), newer)) all.push_back(theirs);
    }
    for (const MeasureRecord& record : ours) {
        const auto newer = [&record](const MeasureRecord& r) {
            return samePlace(r, record) && r.key.changedNs > record.key.changedNs;
        };
        if (std::none_of(all.begin(), all.end(), newer)) all.push_back(record);
    }
    return all;
}

// Writes records over the file, merged with what another copy of the program wrote meanwhile,
// under the lock beside it: never a file with less in it than it held, never a file cut short. A
// file that cannot be read (a link, a FIFO, a file not this user's to read) is left as it is.
// Empty on success, else what went wrong.
QString writeFile(const QString& path, const std::vector<MeasureRecord>& records,
                  const std::vector<MeasureKey>& dropped) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot make its folder");
    FileDescriptor lock;
    if (const QString problem = lockBeside(path, lock); !problem.isEmpty()) return problem;
    const FileContent old = readFile(path);
    if (old.found == Found::Unreadable) return old.problem;
    const QByteArray text = measure_file::toText(merged(old.records, records, dropped));
    if (old.found == Found::Read && measure_file::toText(old.records) == text) return {};
    return replaceWith(path, text);
}

}  // namespace

struct MeasureCache::Shared {
    explicit Shared(QString path) : file(std::move(path)) {}

    const QString file;
    std::mutex mutex;
    std::condition_variable read;  // the file was read
    bool loaded = false;
    bool gaveUpWaiting = false;
    bool dirty = false;                  // figures added since the last write began
    bool writing = false;                // a thread writes, or is about to
    std::vector<MeasureRecord> records;  // the oldest first
    std::vector<MeasureKey> dropped;     // found false while played: never taken from the file
    OncePerSecond failures;              // with the lock held

    // A thread of its own that reads the file, then writes it if need be.
    static void load(const std::shared_ptr<Shared>& self);
    // Writes until nothing new is left; with the lock held, writing set.
    static void writeAll(const std::shared_ptr<Shared>& self, std::unique_lock<std::mutex>& lock);
    void startWriting(const std::shared_ptr<Shared>& self);
};

void MeasureCache::Shared::load(const std::shared_ptr<Shared>& self) {
    Shared& s = *self;
    FileContent content = readFile(s.file);
    std::unique_lock lock(s.mutex);
    // Figures added while the file was read are newer than its own.
    std::vector<MeasureRecord> records;
    for (MeasureRecord& old : content.records) {
        const auto added = [&old](const MeasureRecord& r) { return samePlace(r, old); };
        if (std::none_of(s.records.begin(), s.records.end(), added) &&
            std::find(s.dropped.begin(), s.dropped.end(), old.key) == s.dropped.end())
            records.push_back(std::move(old));
    }
    records.insert(records.end(), s.records.begin(), s.records.end());
    s.records = std::move(records);
    s.loaded = true;
    s.read.notify_all();
    if (content.found == Found::Damaged) {
        errorLine("%s is damaged; the figures it held are measured anew", qPrintable(s.file));
        s.dirty = true;
    } else if (content.found == Found::Unreadable) {
        errorLine("%s cannot be read (%s); its figures are measured anew", qPrintable(s.file),
                  qPrintable(content.problem));
    }
    if (!s.dirty || s.writing) return;
    s.writing = true;
    writeAll(self, lock);
}

void MeasureCache::Shared::writeAll(const std::shared_ptr<Shared>& self,
                                    std::unique_lock<std::mutex>& lock) {
    Shared& s = *self;
    while (s.dirty) {
        s.dirty = false;
        const std::vector<MeasureRecord> records = s.records;
        const std::vector<MeasureKey> dropped = s.dropped;
        lock.unlock();
        const QString problem = writeFile(s.file, records, dropped);
        lock.lock();
        if (!problem.isEmpty() && s.failures.allow())
            errorLine("loudness figures not kept in %s: %s", qPrintable(s.file),
                      qPrintable(problem));
    }
    s.writing = false;
}

void MeasureCache::Shared::startWriting(const std::shared_ptr<Shared>& self) {
    writing = true;
    try {
        std::thread([self] {
            std::unique_lock lock(self->mutex);
            writeAll(self, lock);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the next figures try again.
        writing = false;
    }
}

MeasureCache::MeasureCache(QString file)
    : file_(std::move(file)), shared_(std::make_shared<Shared>(file_)) {
    try {
        std::thread([shared = shared_] { Shared::load(shared); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: nothing is read, and nothing written over what was not read.
    }
}

MeasureCache::~MeasureCache() = default;

std::optional<Loudness> MeasureCache::find(const MeasureKey& key, std::chrono::milliseconds wait) {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    if (!s.loaded && !s.gaveUpWaiting && wait.count() > 0 &&
        !s.read.wait_for(lock, wait, [&s] { return s.loaded; }))
        s.gaveUpWaiting = true;
    const auto found = std::find_if(s.records.begin(), s.records.end(),
                                    [&key](const MeasureRecord& r) { return r.key == key; });
    if (!s.loaded || found == s.records.end()) return std::nullopt;
    return found->figures;
}

void MeasureCache::add(const MeasureRecord& record) {
    if (!measure_file::writable(record)) return;
    Shared& s = *shared_;
    const std::lock_guard lock(s.mutex);
    std::erase_if(s.records, [&record](const MeasureRecord& r) { return samePlace(r, record); });
    s.records.push_back(record);
    if (s.records.size() > measure_file::kMaxRecords)
        s.records.erase(s.records.begin(),
                        s.records.end() - static_cast<std::ptrdiff_t>(measure_file::kMaxRecords));
    s.dirty = true;
    // Before the file is read, its reader writes when done.
    if (s.loaded && !s.writing) s.startWriting(shared_);
}

void MeasureCache::drop(const MeasureKey& key) {
    Shared& s = *shared_;
    const std::lock_guard lock(s.mutex);
    if (std::find(s.dropped.begin(), s.dropped.end(), key) == s.dropped.end())
        s.dropped.push_back(key);
    std::erase_if(s.records, [&key](const MeasureRecord& r) { return r.key == key; });
    // Another copy may have written them into the file meanwhile: written without them anyway.
    s.dirty = true;
    if (s.loaded && !s.writing) s.startWriting(shared_);
}

bool MeasureCache::settled() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->loaded && !shared_->dirty && !shared_->writing;
}

}  // namespace selvio
