// The settings file on its own: the repair of hand-edited text (a pure function of the bytes), and
// the save against texts the INI format changes on the way and against damaged writes, on real
// files in a temporary folder.

#include "settings/settings_file.h"
#include "settings/text_repair.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <csignal>
#include <initializer_list>

#include <memory>
#include <optional>

using namespace selvio;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A QSettings reading of a copy under a new name, so that nothing QSettings remembers of the file
// in this process stands in for what is on disk.
QVariant readFresh(const QString& path, const QString& key) {
    const QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.conf"));
    QFile file(copy);
    const QByteArray bytes = fileBytes(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return {};
    file.close();
    return QSettings(copy, QSettings::IniFormat).value(key);
}

// A text of UTF-16 code units as they are, lone surrogates included.
QString units(std::initializer_list<char16_t> codeUnits) {
    QString text;
    for (const char16_t unit : codeUnits) text.append(QChar(unit));
    return text;
}

// Writes past `bytes` fail with EFBIG in this process while it lives, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes) {
        if (bytes < 0 || ::getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        if (!active_) return;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

}  // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    // Hand-edited texts and what the repair makes of them for QSettings.
    void repairText_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("repaired");
        QTest::addColumn<QStringList>("problems");
        const QStringList none;
        const QStringList quote{QStringLiteral("a double quote that is not closed")};
        const QStringList backslash{QStringLiteral("a line that ends in a backslash")};
        const QStringList legacy{QStringLiteral("text that is not UTF-8 (read as Windows-1253)")};

        QTest::newRow("empty") << QByteArray() << QByteArray() << none;
        QTest::newRow("as QSettings writes it")
            << QByteArray("[G]\nk=\"a, b\"\nn=\\\"x\\\\\n")
            << QByteArray("[G]\nk=\"a, b\"\nn=\\\"x\\\\\n") << none;
        QTest::newRow("stray quote")
            << QByteArray("[G]\nk=a \"b\nn=1\n") << QByteArray("[G]\nk=a \\\"b\nn=1\n") << quote;
        QTest::newRow("third quote of a line")
            << QByteArray("k=\"a\"b\"c\n") << QByteArray("k=\"a\"b\\\"c\n") << quote;
        QTest::newRow("quote on carriage-return lines")
            << QByteArray("k=a\"\rn=1\r") << QByteArray("k=a\\\"\rn=1\r") << quote;
        QTest::newRow("backslash at a line end")
            << QByteArray("k=a\\\nn=1\n") << QByteArray("k=a\nn=1\n") << backslash;
        QTest::newRow("backslash at the file end")
            << QByteArray("k=\\") << QByteArray("k=") << backslash;
        QTest::newRow("escaped backslash at a line end")
            << QByteArray("k=a\\\\\n") << QByteArray("k=a\\\\\n") << none;
        QTest::newRow("unquoted commas")
            << QByteArray("k=a , b,c\n") << QByteArray("k=a\" , \"b\",\"c\n") << none;
        QTest::newRow("comma after an escaped blank")
            << QByteArray("k=a\\ ,b\n") << QByteArray("k=a\\ \",\"b\n") << none;
        QTest::newRow("commas in a comment, a key, a group, quotes")
            << QByteArray("[a,b]\nx,y=1\nk=a ; b,c\nq=\"a,b\"\n")
            << QByteArray("[a,b]\nx,y=1\nk=a ; b,c\nq=\"a,b\"\n") << none;
        QTest::newRow("Windows-1253") << QByteArray("k=\xc5\xe9\xe4\xde\xf3\xe5\xe9\xf2\n")
                                      << QByteArray("k=Ειδήσεις\n") << legacy;
        QTest::newRow("Windows-1253 undefined bytes keep their own character")
            << QByteArray("k=\x81\xaa\xff\n") << QByteArray("k=\u0081\u00aa\u00ff\n") << legacy;
        QTest::newRow("UTF-8 next to a Windows-1253 line")
            << QByteArray("a=Ήχος\nb=\xb9\xf7\xef\xf2\n") << QByteArray("a=Ήχος\nb=Ήχος\n")
            << legacy;
        QTest::newRow("every kind at once")
            << QByteArray("k=\xc1\"\\\nm=x,y\n") << QByteArray("k=Α\\\"\nm=x\",\"y\n")
            << (legacy + backslash + quote);
    }
    void repairText() {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, repaired);
        QFETCH(QStringList, problems);
        const settings::RepairedText result = settings::repairText(raw);
        QCOMPARE(result.text, repaired);
        QCOMPARE(result.problems, problems);
        QCOMPARE(result.unchanged, raw == repaired);
        // What the repair gives needs no second one.
        const settings::RepairedText again = settings::repairText(result.text);
        QVERIFY(again.unchanged);
        QCOMPARE(again.problems, QStringList());
    }

    // Texts that the INI format gives back otherwise than given (found by trying every UTF-16
    // code unit alone, between, before and after letters) are saved as it gives them back, with
    // the rest of the save; a damaged write keeps the old file byte for byte.
    void saveTheFormatsReadBack_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        QTest::addColumn<qint64>("room");  // bytes a file may grow to; -1 for no limit
        QTest::addColumn<bool>("saved");
        const QString big(64 * 1024, QLatin1Char('x'));
        QTest::newRow("Greek") << QStringLiteral("ΕΙΔΗΣΕΙΣ") << QStringLiteral("ΕΙΔΗΣΕΙΣ") << -1ll
                               << true;
        QTest::newRow("byte order mark further in")
            << QStringLiteral("a\uFEFF") << QStringLiteral("a\uFEFF") << -1ll << true;
        QTest::newRow("leading byte order mark")
            << QStringLiteral("\uFEFFΕΙΔΗΣΕΙΣ") << QStringLiteral("ΕΙΔΗΣΕΙΣ") << -1ll << true;
        QTest::newRow("two leading byte order marks")
            << QStringLiteral("\uFEFF\uFEFFx") << QStringLiteral("\uFEFFx") << -1ll << true;
        QTest::newRow("byte order mark alone")
            << QStringLiteral("\uFEFF") << QString() << -1ll << true;
        QTest::newRow("lone high surrogate inside")
            << units({u'a', 0xD800, u'b'}) << units({u'a', 0xFFFD, u'b'}) << -1ll << true;
        QTest::newRow("lone low surrogate first")
            << units({0xDC00, u'a'}) << units({0xFFFD, u'a'}) << -1ll << true;
        QTest::newRow("lone surrogate last")
            << units({u'a', 0xD800}) << QStringLiteral("a") << -1ll << true;
        QTest::newRow("full disk, no room")
            << QStringLiteral("ΕΙΔΗΣΕΙΣ") << QString() << 0ll << false;
        // The file holds 8 kB before the save.
        QTest::newRow("full disk, room for the old file only")
            << big << QString() << 9000ll << false;
        QTest::newRow("full disk, room for the changes alone")
            << QStringLiteral("\uFEFF") + QString(6000, QLatin1Char('x')) << QString() << 10000ll
            << false;
    }
    void saveTheFormatsReadBack() {
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        QFETCH(qint64, room);
        QFETCH(bool, saved);
        const QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("SelvioPlayer1.conf"));
        {
            QSettings seed(path, QSettings::IniFormat);
            seed.setValue(QStringLiteral("Output/Device"), QStringLiteral("κάρτα"));
            seed.setValue(QStringLiteral("UserPresets/ButtonText0"), QStringLiteral("πριν"));
            seed.setValue(QStringLiteral("Other/Pad"), QString(8000, QLatin1Char('p')));
        }
        const QByteArray old = fileBytes(path);
        QVERIFY(!old.isEmpty());
        const QString key = QStringLiteral("UserPresets/ButtonText0");
        const QString other = QStringLiteral("UserPresets/ButtonText1");
        QStringList keysChanged;
        std::optional<QString> failed;
        {
            const FileSizeLimit limit(room);
            failed = settings::saveFile(path, {{key, text}, {other, QStringLiteral("μαζί")}}, {},
                                        &keysChanged);
        }
        QCOMPARE(!failed, saved);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("SelvioPlayer1.conf")});
        if (!saved) {
            QCOMPARE(fileBytes(path), old);
            return;
        }
        QCOMPARE(readFresh(path, key), QVariant(readBack));
        QCOMPARE(readFresh(path, other), QVariant(QStringLiteral("μαζί")));
        QCOMPARE(readFresh(path, QStringLiteral("Output/Device")),
                 QVariant(QStringLiteral("κάρτα")));
        QCOMPARE(keysChanged, readBack == text ? QStringList() : QStringList{key});
    }

    // A removed key is gone; the others stay.
    void removeKey() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.conf"));
        QVERIFY(!settings::saveFile(path,
                                    {{QStringLiteral("A/x"), QStringLiteral("1")},
                                     {QStringLiteral("A/y"), QStringLiteral("2")}},
                                    {}));
        QVERIFY(!settings::saveFile(path, {{QStringLiteral("A/x"), std::nullopt}}, {}));
        QCOMPARE(readFresh(path, QStringLiteral("A/x")), QVariant());
        QCOMPARE(readFresh(path, QStringLiteral("A/y")), QVariant(QStringLiteral("2")));
    }
};

QTEST_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
