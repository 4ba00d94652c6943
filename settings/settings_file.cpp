// The settings file's bytes: a forgiving reading of hand-edited files and a save that replaces the
// file only with a text that has been written, read back, compared and flushed to disk.
//
// QSettings alone is not enough for either: its reader lets one stray double quote swallow the
// rest of the file, and its writer (Qt 6.4) replaces the file even when the disk filled up under
// it, leaving an empty or cut file. Its lock waits 30 s for a lock that a dead or foreign process
// left behind, and forever for a directory in the lock's place.

#include "settings/settings_file.h"

#include "base/error_line.h"
#include "base/file_descriptor.h"
#include "base/once_per_second.h"
#include "settings/text_repair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace selvio::settings {

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

std::optional<QString> failure(const QString& what, const QString& path, int error) {
    return QStringLiteral("%1 %2: %3").arg(what, path, errnoText(error));
}

// Writes bytes to a new file at path, every write checked.
std::optional<QString> writeNewFile(const QString& path, QByteArrayView bytes) {
    FileDescriptor fd(
        ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) return failure(QStringLiteral("cannot create"), path, errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd.get(), bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failure(QStringLiteral("cannot write"), path, errno);
        done += n;
    }
    if (fd.close() != 0) return failure(QStringLiteral("cannot write"), path, errno);
    return std::nullopt;
}

// Flushes a file's data, or a folder's entries, to the disk.
std::optional<QString> syncToDisk(const QString& path, bool folder) {
    const int flags = O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
    FileDescriptor fd(::open(nativePath(path).constData(), flags));
    if (fd.get() < 0) return failure(QStringLiteral("cannot open"), path, errno);
    if (::fsync(fd.get()) != 0) return failure(QStringLiteral("cannot flush"), path, errno);
    if (fd.close() != 0) return failure(QStringLiteral("cannot flush"), path, errno);
    return std::nullopt;
}

std::optional<QString> renameFile(const QString& from, const QString& to) {
    if (::rename(nativePath(from).constData(), nativePath(to).constData()) != 0)
        return failure(QStringLiteral("cannot rename to"), to, errno);
    return std::nullopt;
}

// The whole file; an empty text when there is none; nullopt when it exists but cannot be read.
std::optional<QByteArray> readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return QByteArray();
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// Every file that a save makes beside the settings file starts with this, so the next save finds
// and removes what a killed one left.
QString scratchPrefix(const QString& settingsFile) {
    return settingsFile + QStringLiteral(".saving");
}

QString newScratchPath(const QString& settingsFile) {
    static std::atomic<int> counter{0};
    return QStringLiteral("%1.%2.%3")
        .arg(scratchPrefix(settingsFile))
        .arg(::getpid())
        .arg(++counter);
}

void removeLeftovers(const QString& settingsFile) {
    const QFileInfo file(settingsFile);
    QDir folder = file.absoluteDir();
    const QString prefix = QFileInfo(scratchPrefix(settingsFile)).fileName();
    const QStringList names =
        folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) folder.remove(name);
}

// Removes the scratch files of one save on every way out.
class Scratch {
public:
    explicit Scratch(const QString& settingsFile) : path_(newScratchPath(settingsFile)) {}
    ~Scratch() {
        for (const QString& suffix : {QString(), QStringLiteral(".check"), QStringLiteral(".lock")})
            QFile::remove(path_ + suffix);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const QString& path() const { return path_; }
    QString checkedPath() const { return path_ + QStringLiteral(".check"); }

private:
    QString path_;
};

// The file's lock, the one QSettings takes too. A lock that is still there after about a second
// is taken over: a second copy of the program cannot be running, so whoever holds it is a run that
// died, another host sharing the folder, or something that is no lock at all; waiting longer
// would only freeze the close. The save stays whole either way, as it replaces the file by rename.
class FileLock {
public:
    explicit FileLock(const QString& settingsFile) : lock_(settingsFile + QStringLiteral(".lock")) {
        constexpr int kWaitMs = 1000;
        if (lock_.tryLock(kWaitMs) || lock_.error() != QLockFile::LockFailedError) return;
        const QString lockPath = settingsFile + QStringLiteral(".lock");
        const QFileInfo found(lockPath);
        if ((found.isFile() || found.isSymLink()) && QFile::remove(lockPath) && lock_.tryLock(0)) {
            errorLine("took over the lock %s left behind", qPrintable(lockPath));
            return;
        }
        errorLine("%s is in the way of the lock; saving without it", qPrintable(lockPath));
    }

private:
    QLockFile lock_;
};

// A key as QSettings files it: no empty parts between, before or after slashes.
QString normalizedKey(const QString& key) {
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

bool isPrintable(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}

// QSettings ends every line it writes, so a file cut within its last line shows here.
bool endsWithLineEnd(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    if (file.size() == 0) return true;
    char last = 0;
    return file.seek(file.size() - 1) && file.getChar(&last) && last == '\n';
}

// Every value of an INI file, as QSettings reads it.
QSettings::SettingsMap allValues(const QSettings& settings) {
    QSettings::SettingsMap values;
    for (const QString& key : settings.allKeys()) values.insert(key, settings.value(key));
    return values;
}

// Keeps the file's bytes as its backup: written beside it, flushed, renamed into place.
std::optional<QString> keepBackup(const QString& settingsFile, const QByteArray& bytes) {
    const Scratch scratch(settingsFile);
    if (auto failed = writeNewFile(scratch.path(), bytes)) return failed;
    if (auto failed = syncToDisk(scratch.path(), false)) return failed;
    return renameFile(scratch.path(), backupPath(settingsFile));
}

// What QSettings gives back for each text of changes, learnt from a file of their own written and
// read back through it: the INI format does not hold every text as it is (a leading U+FEFF, for
// one, is taken for a byte order mark and dropped). A text it changes is saved as it comes back,
// so that such a text cannot stop the whole save, while a value that reads back otherwise than
// this still shows a damaged write. nullopt when the trial itself fails: every text is then
// expected back exactly as given.
std::optional<QSettings::SettingsMap> readBackOfTexts(const QList<Change>& changes) {
    const QTemporaryDir dir;
    if (!dir.isValid()) return std::nullopt;
    const QString written = dir.filePath(QStringLiteral("written.conf"));
    const QString read = dir.filePath(QStringLiteral("read.conf"));
    {
        QSettings writer(written, QSettings::IniFormat);
        for (const auto& [key, text] : changes) {
            if (text) writer.setValue(key, *text);
        }
        writer.sync();
        if (writer.status() != QSettings::NoError) return std::nullopt;
    }
    // Read under a name that QSettings has not seen, so that it reads the disk.
    if (renameFile(written, read) || !endsWithLineEnd(read)) return std::nullopt;
    const QSettings reader(read, QSettings::IniFormat);
    if (reader.status() != QSettings::NoError) return std::nullopt;
    QSettings::SettingsMap values;
    for (const auto& [key, text] : changes) {
        if (!text) continue;
        if (!reader.contains(key)) return std::nullopt;
        values.insert(key, reader.value(key));
    }
    return values;
}

// Whether a file that QSettings wrote reads back whole: every key it held is there, and the
// changes are there as QSettings gives them back (expected). Other values, and keys with control
// characters in them, are not compared: QSettings does not read every hand-edited oddity back as
// it read it the first time.
bool readsAsWritten(const QSettings& reader, const QSettings::SettingsMap& held,
                    const QList<Change>& changes, const QSettings::SettingsMap& expected) {
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const QString key = normalizedKey(it.key());
        if (isPrintable(key) && !reader.contains(key)) return false;
    }
    for (const auto& [key, text] : changes) {
        if (!text ? reader.contains(key) : reader.value(key) != expected.value(key)) return false;
    }
    return true;
}

}  // namespace

QString filePath() { return QFile::decodeName(QByteArray::fromStdString(filePathText())); }

QString backupPath(const QString& path) { return path + QStringLiteral(".bak"); }

Reading::Reading() : Reading(filePath()) {}

Reading::Reading(const QString& path) {
    // A missing or unreadable file is left to QSettings, which handles it as it always has.
    const std::optional<QByteArray> raw = readWholeFile(path);
    const RepairedText repaired = raw ? repairText(*raw) : RepairedText{};
    if (raw && !repaired.unchanged) {
        auto copy = std::make_unique<QTemporaryFile>();
        if (copy->open() && copy->write(repaired.text) == repaired.text.size() && copy->flush()) {
            settings_ = std::make_unique<QSettings>(copy->fileName(), QSettings::IniFormat);
            copy_ = std::move(copy);
            return;
        }
    }
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

const QSettings& Reading::settings() const { return *settings_; }

std::optional<QString> saveFile(const QString& path, const QList<Change>& changes,
                                const UnusableValues& unusable, QStringList* keysChanged) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot create the folder %1").arg(folder);
    removeLeftovers(path);
    const FileLock lock(path);

    const std::optional<QByteArray> old = readWholeFile(path);
    if (!old) return QStringLiteral("cannot read %1 to keep what it holds").arg(path);
    const RepairedText source = repairText(*old);

    QSettings::SettingsMap expected;
    const auto readBack = readBackOfTexts(changes);
    for (const auto& [key, text] : changes) {
        if (!text) continue;
        const QVariant given(*text);
        expected.insert(key, readBack ? readBack->value(key) : given);
        if (keysChanged != nullptr && expected.value(key) != given) keysChanged->append(key);
    }

    // QSettings turns the file's text and the changes into the new text, in a file of its own.
    const Scratch scratch(path);
    if (auto failed = writeNewFile(scratch.path(), source.text)) return failed;
    QStringList problems = source.problems;
    QSettings::SettingsMap held;
    {
        QSettings writer(scratch.path(), QSettings::IniFormat);
        if (writer.status() == QSettings::FormatError)
            problems.append(QStringLiteral("lines that hold no setting"));
        if (unusable) problems += unusable(writer);
        for (const auto& [key, text] : changes) {
            if (text)
                writer.setValue(key, *text);
            else
                writer.remove(key);
        }
        held = allValues(writer);
        writer.sync();
        // A format error of the text it read stays in the status; only access errors are new.
        if (writer.status() == QSettings::AccessError)
            return QStringLiteral("cannot write %1").arg(scratch.path());
    }
    // Read back under a name that QSettings has not seen, so that it reads the disk and not what
    // it remembers having written.
    if (auto failed = renameFile(scratch.path(), scratch.checkedPath())) return failed;
    {
        const QSettings reader(scratch.checkedPath(), QSettings::IniFormat);
        if (reader.status() != QSettings::NoError ||
            !readsAsWritten(reader, held, changes, expected) ||
            !endsWithLineEnd(scratch.checkedPath()))
            return QStringLiteral("%1 did not read back as written (disk full?)")
                .arg(scratch.checkedPath());
    }
    if (QFile::exists(path) &&
        !QFile::setPermissions(scratch.checkedPath(), QFile::permissions(path)))
        return QStringLiteral("cannot give %1 the file's permissions").arg(scratch.checkedPath());
    if (auto failed = syncToDisk(scratch.checkedPath(), false)) return failed;

    if (!problems.isEmpty()) {
        if (auto failed = keepBackup(path, *old)) return failed;
        errorLine("%s could not be read fully (%s); kept as %s", qPrintable(path),
                  qPrintable(problems.join(QStringLiteral(", "))), qPrintable(backupPath(path)));
    }
    if (auto failed = renameFile(scratch.checkedPath(), path)) return failed;
    return syncToDisk(folder, true);
}

bool save(const QList<Change>& changes, const UnusableValues& unusable) {
    static OncePerSecond failureLines;
    static OncePerSecond changedLines;
    QStringList keysChanged;
    const auto failed = saveFile(filePath(), changes, unusable, &keysChanged);
    if (failed && failureLines.allow()) errorLine("settings not saved: %s", qPrintable(*failed));
    if (!failed && !keysChanged.isEmpty() && changedLines.allow())
        errorLine(
            "%s saved as the settings file gives it back: the file cannot hold its text as it was",
            qPrintable(keysChanged.join(QStringLiteral(", "))));
    return !failed;
}

}  // namespace selvio::settings
