// The store file's bytes: a forgiving reading of hand-edited files and a save that replaces the
// file only with a text that has been written, read back, compared and flushed to disk.
//
// QSettings alone is not enough for either: its reader lets one stray double quote swallow the
// rest of the file, and its writer (Qt 6.4) replaces the file even when the disk filled up under
// it, leaving an empty or cut store. Its lock waits 30 s for a lock that a dead or foreign process
// left behind, and forever for a directory in the lock's place.

#include "userbuttons/store_file.h"

#include "settings/file_descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace selvio::presets {

namespace {

// ---------------------------------------------------------------------------------------------
// Reading

bool isValidUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// Windows-1253 from 0x80 to 0x9F; 0 where the code page has no character.
constexpr std::array<char16_t, 32> kWindows1253High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0,
    0x2039, 0,      0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0,      0x2122, 0,      0x203A, 0,      0,      0,      0};

// One byte of Windows-1253. The few bytes that the code page leaves undefined keep their
// Latin-1 character, so that every byte reads as a character of its own.
char16_t fromWindows1253(unsigned char byte) {
    if (byte < 0x80) return byte;
    if (byte < 0xA0) {
        const char16_t c = kWindows1253High[byte - 0x80u];
        return c != 0 ? c : char16_t{byte};
    }
    switch (byte) {
    case 0xA1: return 0x0385;
    case 0xA2: return 0x0386;
    case 0xAF: return 0x2015;
    case 0xB4: return 0x0384;
    case 0xAA:
    case 0xBB:
    case 0xBD:
    case 0xD2:
    case 0xFF: return byte;
    default: break;
    }
    // Έ Ή Ί Ό Ύ Ώ and the Greek letters from ΐ on lie at a fixed distance from their bytes.
    if (byte >= 0xB8) return static_cast<char16_t>(byte + 0x2D0);
    return byte;
}

QByteArray windows1253ToUtf8(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) text.append(QChar(fromWindows1253(static_cast<unsigned char>(c))));
    return text.toUtf8();
}

// One line as QSettings' reader splits it: a backslash escapes the next character, double quotes
// toggle a quoted stretch (which QSettings lets run on over line ends), and a semicolon outside
// quotes starts a comment.
struct LineScan {
    qsizetype equals = -1;     // the '=' between key and value
    qsizetype openQuote = -1;  // the double quote still open at the end of the line
    bool danglingEscape = false;
    QList<qsizetype> commas;  // unquoted commas in the value
};

LineScan scanLine(QByteArrayView line) {
    LineScan scan;
    bool inQuotes = false;
    qsizetype lastQuote = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 == line.size()) scan.danglingEscape = true;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            lastQuote = i;
        } else if (inQuotes) {
            continue;
        } else if (c == ';') {
            break;
        } else if (c == '=' && scan.equals < 0) {
            scan.equals = i;
        } else if (c == ',' && scan.equals >= 0) {
            scan.commas.append(i);
        }
    }
    if (inQuotes) scan.openQuote = lastQuote;
    return scan;
}

// The name of the group that a line opens, or nullopt for any other line.
std::optional<QString> groupOpenedBy(QByteArrayView line) {
    const QByteArray trimmed = line.trimmed().toByteArray();
    if (!trimmed.startsWith('[')) return std::nullopt;
    qsizetype end = trimmed.indexOf(']');
    if (end < 0) end = trimmed.size();
    return QString::fromUtf8(trimmed.mid(1, end - 1)).trimmed();
}

void addProblem(QStringList& problems, const QString& problem) {
    if (!problems.contains(problem)) problems.append(problem);
}

// Repairs one line (without its line end); group is the group the line lies in.
QByteArray repairLine(QByteArrayView original, const QString& group, const TextKeys& textKeys,
                      QStringList& problems) {
    QByteArray line = original.toByteArray();
    if (!isValidUtf8(line)) {
        line = windows1253ToUtf8(line);
        addProblem(problems, QStringLiteral("text that is not UTF-8 (read as Windows-1253)"));
    }
    LineScan scan = scanLine(line);
    if (scan.danglingEscape) {
        line.chop(1);
        addProblem(problems, QStringLiteral("a line that ends in a backslash"));
        scan = scanLine(line);
    }
    if (scan.openQuote >= 0) {
        line.insert(scan.openQuote, '\\');
        addProblem(problems, QStringLiteral("a double quote that is not closed"));
        scan = scanLine(line);
    }
    if (group != textKeys.group || scan.equals < 0 || scan.commas.isEmpty()) return line;
    const QString key = QString::fromUtf8(line.left(scan.equals)).trimmed();
    if (!textKeys.keys.contains(key)) return line;
    // A comma typed into a text: quoted, with the blanks around it, it stays a part of the text
    // instead of splitting the value into a list.
    auto isBlank = [&line](qsizetype i) { return line[i] == ' ' || line[i] == '\t'; };
    for (auto at = scan.commas.crbegin(); at != scan.commas.crend(); ++at) {
        qsizetype begin = *at;
        qsizetype end = *at + 1;
        while (begin > scan.equals + 1 && isBlank(begin - 1)) --begin;
        while (end < line.size() && isBlank(end)) ++end;
        line.insert(end, '"');
        line.insert(begin, '"');
    }
    return line;
}

// ---------------------------------------------------------------------------------------------
// Writing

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

// Every file that a save makes beside the store starts with this, so the next save finds and
// removes what a killed one left.
QString scratchPrefix(const QString& storePath) { return storePath + QStringLiteral(".saving"); }

QString newScratchPath(const QString& storePath) {
    static std::atomic<int> counter{0};
    return QStringLiteral("%1.%2.%3").arg(scratchPrefix(storePath)).arg(::getpid()).arg(++counter);
}

void removeLeftovers(const QString& storePath) {
    const QFileInfo store(storePath);
    QDir folder = store.absoluteDir();
    const QString prefix = QFileInfo(scratchPrefix(storePath)).fileName();
    const QStringList names =
        folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) folder.remove(name);
}

// Removes the scratch files of one save on every way out.
class Scratch {
public:
    explicit Scratch(const QString& storePath) : path_(newScratchPath(storePath)) {}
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

// The store's lock, the one QSettings takes too. A lock that is still there after about a second
// is taken over: a second copy of the program cannot be running, so whoever holds it is a run that
// died, another host sharing the folder, or something that is no lock at all; waiting longer
// would only freeze the close. The save stays whole either way, as it replaces the file by rename.
class StoreLock {
public:
    explicit StoreLock(const QString& storePath) : lock_(storePath + QStringLiteral(".lock")) {
        constexpr int kWaitMs = 1000;
        if (lock_.tryLock(kWaitMs) || lock_.error() != QLockFile::LockFailedError) return;
        const QString lockPath = storePath + QStringLiteral(".lock");
        const QFileInfo found(lockPath);
        if ((found.isFile() || found.isSymLink()) && QFile::remove(lockPath) && lock_.tryLock(0)) {
            std::fprintf(stderr, "selvioplayer: took over the lock %s left behind\n",
                         qPrintable(lockPath));
            return;
        }
        std::fprintf(stderr, "selvioplayer: %s is in the way of the lock; saving without it\n",
                     qPrintable(lockPath));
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

// Whether a file that QSettings wrote reads back whole: every key it was given is there, and the
// values saved are there exactly. Other values, and keys with control characters in them, are not
// compared: QSettings does not read every hand-edited oddity back as it read it the first time.
bool readsAsWritten(const QSettings& reader, const QSettings::SettingsMap& expected,
                    const QList<std::pair<QString, QString>>& saved) {
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString key = normalizedKey(it.key());
        if (isPrintable(key) && !reader.contains(key)) return false;
    }
    for (const auto& [key, text] : saved) {
        if (reader.value(key) != QVariant(text)) return false;
    }
    return true;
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

// Keeps the store's bytes as its backup: written beside it, flushed, renamed into place.
std::optional<QString> keepBackup(const QString& storePath, const QByteArray& bytes) {
    const Scratch scratch(storePath);
    if (auto failed = writeNewFile(scratch.path(), bytes)) return failed;
    if (auto failed = syncToDisk(scratch.path(), false)) return failed;
    return renameFile(scratch.path(), backupPath(storePath));
}

}  // namespace

RepairedText repairStoreText(QByteArrayView raw, const TextKeys& textKeys) {
    RepairedText result;
    result.text.reserve(raw.size());
    QString group;
    qsizetype start = 0;
    while (start < raw.size()) {
        // QSettings ends a line at either of CR and LF.
        qsizetype end = start;
        while (end < raw.size() && raw[end] != '\n' && raw[end] != '\r') ++end;
        const QByteArrayView line = raw.sliced(start, end - start);
        const QByteArray repaired = repairLine(line, group, textKeys, result.problems);
        if (const auto opened = groupOpenedBy(repaired)) group = *opened;
        result.text += repaired;
        if (end < raw.size()) result.text += raw[end];
        start = end + 1;
    }
    result.unchanged = result.text == raw;
    return result;
}

std::optional<RepairedReading> readRepairedStore(const QString& path, const TextKeys& textKeys) {
    const std::optional<QByteArray> raw = readWholeFile(path);
    if (!raw) return std::nullopt;
    const RepairedText repaired = repairStoreText(*raw, textKeys);
    if (repaired.unchanged) return std::nullopt;
    RepairedReading reading;
    reading.copy = std::make_unique<QTemporaryFile>();
    if (!reading.copy->open()) return std::nullopt;
    if (reading.copy->write(repaired.text) != repaired.text.size() || !reading.copy->flush())
        return std::nullopt;
    reading.settings = std::make_unique<QSettings>(reading.copy->fileName(), QSettings::IniFormat);
    return reading;
}

QString backupPath(const QString& storePath) { return storePath + QStringLiteral(".bak"); }

std::optional<QString> saveStore(const QString& path,
                                 const QList<std::pair<QString, QString>>& values,
                                 const StoreRules& rules) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot create the folder %1").arg(folder);
    removeLeftovers(path);
    const StoreLock lock(path);

    const std::optional<QByteArray> old = readWholeFile(path);
    if (!old) return QStringLiteral("cannot read %1 to keep what it holds").arg(path);
    const RepairedText source = repairStoreText(*old, rules.textKeys);

    // QSettings turns the store's text and the new values into the new text, in a file of its own.
    const Scratch scratch(path);
    if (auto failed = writeNewFile(scratch.path(), source.text)) return failed;
    QStringList problems = source.problems;
    QSettings::SettingsMap expected;
    {
        QSettings writer(scratch.path(), QSettings::IniFormat);
        if (writer.status() == QSettings::FormatError)
            addProblem(problems, QStringLiteral("lines that hold no setting"));
        if (rules.unusableValues) problems += rules.unusableValues(writer);
        for (const auto& [key, text] : values) writer.setValue(key, text);
        expected = allValues(writer);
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
        if (reader.status() != QSettings::NoError || !readsAsWritten(reader, expected, values) ||
            !endsWithLineEnd(scratch.checkedPath()))
            return QStringLiteral("%1 did not read back as written (disk full?)")
                .arg(scratch.checkedPath());
    }
    if (QFile::exists(path) &&
        !QFile::setPermissions(scratch.checkedPath(), QFile::permissions(path)))
        return QStringLiteral("cannot give %1 the store's permissions").arg(scratch.checkedPath());
    if (auto failed = syncToDisk(scratch.checkedPath(), false)) return failed;

    if (!problems.isEmpty()) {
        if (auto failed = keepBackup(path, *old)) return failed;
        std::fprintf(stderr, "selvioplayer: %s could not be read fully (%s); kept as %s\n",
                     qPrintable(path), qPrintable(problems.join(QStringLiteral(", "))),
                     qPrintable(backupPath(path)));
    }
    if (auto failed = renameFile(scratch.checkedPath(), path)) return failed;
    return syncToDisk(folder, true);
}

}  // namespace selvio::presets
