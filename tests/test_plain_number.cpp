// The numbers read as text, through the readers that share base/plain_number.h: a request
// line's, the command client's (with the decimal comma) and the settings file's. A settings
// file's numbers must read as they always have: those are checked against QString::toDouble,
// which read them before. (An allow-list prefix's forms are test_osc_guard's.)

#include "instance/command_line.h"
#include "instance/request.h"
#include "settings/values.h"

#include <QString>
#include <QTest>

#include <cmath>
#include <optional>

using namespace selvio;

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

std::optional<double> none() { return std::nullopt; }

// The seconds the command client reads in "--fade-all TEXT"; none when it refuses them.
std::optional<double> fadeSeconds(const QString& text) {
    const std::string argument = text.toStdString();
    const char* argv[] = {"selvioplayer-ctl", "--fade-all", argument.c_str()};
    const auto reading = instance::readCommandLine(3, argv);
    return reading.command ? std::optional<double>(reading.command->seconds) : std::nullopt;
}

constexpr settings::DecimalRange kAnyNumber{"a number", -1e308, 1e308};

}  // namespace

class TestPlainNumber : public QObject {
    Q_OBJECT

private slots:
    // The request line's decimals: a minus, at most three digits, a point and at most six.
    void requestDecimals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("expected");
        QTest::newRow("whole") << "30" << std::optional<double>(30.0);
        QTest::newRow("point") << "3.5" << std::optional<double>(3.5);
        QTest::newRow("minus") << "-23.5" << std::optional<double>(-23.5);
        QTest::newRow("six decimals") << "0.123456" << std::optional<double>(0.123456);
        QTest::newRow("seven decimals") << "0.1234567" << none();
        QTest::newRow("four whole digits") << "1000" << none();
        QTest::newRow("comma") << "3,5" << none();
        QTest::newRow("plus") << "+3" << none();
        QTest::newRow("exponent") << "1e1" << none();
        QTest::newRow("no whole part") << ".5" << none();
        QTest::newRow("no fraction") << "5." << none();
        QTest::newRow("space") << " 5" << none();
        QTest::newRow("minus alone") << "-" << none();
        QTest::newRow("empty") << "" << none();
        QTest::newRow("infinite") << "inf" << none();
        QTest::newRow("not a number") << "nan" << none();
        QTest::newRow("hexadecimal") << "0x1" << none();
    }
    void requestDecimals() {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, expected);
        QCOMPARE(instance::requestDecimal(text.toStdString()), expected);
    }

    // The command client's: the same, with one comma for the point where there is no point.
    void commandLineDecimals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("expected");
        QTest::newRow("point") << "3.5" << std::optional<double>(3.5);
        QTest::newRow("comma") << "3,5" << std::optional<double>(3.5);
        QTest::newRow("six decimals and a comma") << "0,123456" << std::optional<double>(0.123456);
        QTest::newRow("seven decimals") << "0,1234567" << none();
        QTest::newRow("two commas") << "3,5,1" << none();
        QTest::newRow("comma and point") << "3,5.1" << none();
        QTest::newRow("comma alone") << "," << none();
        QTest::newRow("comma first") << ",5" << none();
        QTest::newRow("exponent") << "1e1" << none();
    }
    void commandLineDecimals() {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, expected);
        const auto seconds = fadeSeconds(text);
        // The command carries its seconds as a float.
        QCOMPARE(seconds.has_value(), expected.has_value());
        if (seconds) QCOMPARE(*seconds, static_cast<double>(static_cast<float>(*expected)));
    }

    // The settings file's decimals read as QString::toDouble read them (the C locale's form,
    // white space already trimmed), the decimal comma put in the point's place first; a number
    // that is not finite is refused, as it was.
    void settingsDecimalsAsBefore_data() {
        QTest::addColumn<QString>("text");
        for (const char* text :
             {"5",     "-5",    "+5",    "1.",       ".5",       "-.5",    "+.5",   "1.e1", "1e1",
              "1E+1",  "1e-1",  "00012", "-0",       "4.9e-324", "1e-400", "1e999", "1e",   "e1",
              ".",     "+",     "-",     "+-1",      "--1",      "0x10",   "1_0",   "1d",   "1f",
              "inf",   "-inf",  "nan",   "infinity", "1.5.",     "1,5",    "-23,5", "1,",   ",5",
              "1,5,0", "1,5.0", "١",     "",         "1 0"}) {
            QTest::newRow(*text == '\0' ? "empty" : text) << QString::fromUtf8(text);
        }
    }
    void settingsDecimalsAsBefore() {
        QFETCH(QString, text);
        QString before = text;
        if (before.count(QLatin1Char(',')) == 1 && !before.contains(QLatin1Char('.')))
            before.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double value = before.toDouble(&ok);
        const std::optional<double> expected =
            ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
        QCOMPARE(settings::decimalFromText(text, kAnyNumber), expected);
    }

    // Whole numbers: the settings file's (white space around, a sign, any count of digits below
    // 2^62) and a request's button or slot (digits alone, three at most).
    void wholeNumbers_data() {
        QTest::addColumn<bool>("request");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("expected");
        const std::optional<qint64> refused;
        const auto is = [](qint64 value) { return std::optional<qint64>(value); };
        QTest::newRow("settings: plain") << false << "9420" << is(9420);
        QTest::newRow("settings: spaces") << false << " 9420\t" << is(9420);
        QTest::newRow("settings: plus") << false << "+7" << is(7);
        QTest::newRow("settings: minus") << false << "-7" << is(-7);
        QTest::newRow("settings: leading zeros") << false << "007" << is(7);
        QTest::newRow("settings: 2^62") << false << "4611686018427387904" << is(qint64{1} << 62);
        QTest::newRow("settings: over 2^62") << false << "4611686018427387905" << refused;
        QTest::newRow("settings: sign alone") << false << "+" << refused;
        QTest::newRow("settings: two signs") << false << "+-7" << refused;
        QTest::newRow("settings: point") << false << "7.0" << refused;
        QTest::newRow("settings: exponent") << false << "7e1" << refused;
        QTest::newRow("settings: inner space") << false << "7 0" << refused;
        QTest::newRow("settings: Arabic digit") << false << "\u0663" << refused;
        QTest::newRow("request: plain") << true << "18" << is(18);
        QTest::newRow("request: leading zero") << true << "03" << is(3);
        QTest::newRow("request: four digits") << true << "0003" << refused;
        QTest::newRow("request: plus") << true << "+3" << refused;
        QTest::newRow("request: minus") << true << "-0" << refused;
        QTest::newRow("request: space") << true << " 3" << refused;
        QTest::newRow("request: empty") << true << "" << refused;
        QTest::newRow("request: past the end") << true << "999" << refused;
    }
    void wholeNumbers() {
        QFETCH(bool, request);
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, expected);
        if (request) {
            const auto index = instance::requestIndex(text.toStdString(), 1000 - 1);
            QCOMPARE(index ? std::optional<qint64>(*index) : std::nullopt, expected);
        } else {
            QCOMPARE(settings::integerFromText(text), expected);
        }
    }
};

QTEST_APPLESS_MAIN(TestPlainNumber)
#include "test_plain_number.moc"
