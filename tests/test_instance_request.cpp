// The requests a later run sends the running instance, as lines: what it takes, what it
// refuses and why, and the lines the sending run writes, which read back as they were meant.

#include "instance/request.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

#include <string>

using namespace selvio;
using remote::Action;
using Kind = instance::Request::Kind;

// Registers Request as a Qt metatype so that it can serve as a QTest data column and be read back
// with QFETCH in the taken and encoded tests.
Q_DECLARE_METATYPE(selvio::instance::Request)

namespace {

// Builds a Command request. Seconds are narrowed to float here, so 0.1 becomes the float nearest
// 0.1. A parsed or round-tripped request then compares equal only if it holds that same float.
instance::Request command(Action action, int index = 0, double seconds = 0.0) {
    instance::Request request;
    request.kind = Kind::Command;
    request.command = {action, index, static_cast<float>(seconds)};
    return request;
}

// Builds an Output request. The name is stored as UTF-8 bytes, and an empty QString gives an empty
// name, which the rows below use for the default device.
instance::Request output(const QString& name) {
    instance::Request request;
    request.kind = Kind::Output;
    request.outputDevice = name.toStdString();
    return request;
}

// Builds a Loudness request. An empty optional is how loudness off is expected to look.
instance::Request loudness(std::optional<double> target) {
    instance::Request request;
    request.kind = Kind::Loudness;
    request.loudnessTarget = target;
    return request;
}

}  // namespace

class TestInstanceRequest : public QObject {
    Q_OBJECT

private slots:
    // Lines the parser must accept, each paired with the exact request it must yield. A default
    // Request is the raise, expected both bare and with the version prefix.
    void taken_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<instance::Request>("request");
        QTest::newRow("raise, as copies have always sent it")
            << QByteArray("raise") << instance::Request{};
        QTest::newRow("raise with the version")
            << QByteArray("selvio/1 raise") << instance::Request{};
        QTest::newRow("press 0") << QByteArray("selvio/1 press 0") << command(Action::Press, 0);
        // 18 is the highest button taken; the refused rows expect 19 to fail with range.
        QTest::newRow("press 18, the last user button")
            << QByteArray("selvio/1 press 18") << command(Action::Press, 18);
        // A leading zero is read as a plain decimal, while a sign, as in +1, is refused in the
        // other table.
        QTest::newRow("press with a leading zero")
            << QByteArray("selvio/1 press 03") << command(Action::Press, 3);
        QTest::newRow("stop 3") << QByteArray("selvio/1 stop 3") << command(Action::Stop, 3);
        QTest::newRow("stop all") << QByteArray("selvio/1 stopall") << command(Action::StopAll);
        QTest::newRow("fade") << QByteArray("selvio/1 fade 2 3.5") << command(Action::Fade, 2, 3.5);
        // Fade seconds run from 0.1 to 30 inclusive, as the refused rows at 0.099 and 30.001 show.
        QTest::newRow("fade, shortest")
            << QByteArray("selvio/1 fade 0 0.1") << command(Action::Fade, 0, 0.1);
        // A whole number of seconds is taken without a point. Fadeall carries no slot, so the
        // expected index is 0.
        QTest::newRow("fade all, longest, whole")
            << QByteArray("selvio/1 fadeall 30") << command(Action::FadeAll, 0, 30.0);
        QTest::newRow("output") << QByteArray("selvio/1 output alsa_output.usb-Focusrite.analog")
                                << output(QStringLiteral("alsa_output.usb-Focusrite.analog"));
        // Everything after the single space following output is the name, verbatim, including
        // doubled and trailing spaces. Command lines, by contrast, refuse a trailing space.
        QTest::newRow("output with spaces and Greek")
            << QByteArray("selvio/1 output Ηχεία  USB ") << output(QStringLiteral("Ηχεία  USB "));
        // With no space and nothing after output, the name is empty and stands for the default.
        QTest::newRow("output, the default") << QByteArray("selvio/1 output") << output({});
        QTest::newRow("loudness") << QByteArray("selvio/1 loudness -23.5") << loudness(-23.5);
        QTest::newRow("loudness 0") << QByteArray("selvio/1 loudness 0") << loudness(0.0);
        // Loudness is taken from -70 to 0 inclusive. More fractional digits than one are accepted,
        // as here with three.
        QTest::newRow("loudness, the lowest")
            << QByteArray("selvio/1 loudness -70.000") << loudness(-70.0);
        QTest::newRow("loudness off") << QByteArray("selvio/1 loudness off") << loudness({});
    }
    // On success, problem must also be null, not just the request set. QVERIFY2 shows the problem
    // text if the parse fails.
    void taken() {
        QFETCH(QByteArray, line);
        QFETCH(instance::Request, request);
        const instance::ParsedRequest parsed = instance::parseRequest(line.toStdString());
        QVERIFY2(parsed.request.has_value(), parsed.problem);
        QVERIFY(parsed.problem == nullptr);
        QVERIFY(*parsed.request == request);
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("problem");
        // The problem codes these rows expect: malformed for the shape of the line, range for a
        // field's value, version for another protocol number, text for a bad name, and too-long.
        const QByteArray malformed("malformed"), range("range");
        QTest::newRow("empty") << QByteArray() << malformed;
        QTest::newRow("no version") << QByteArray("press 3") << malformed;
        QTest::newRow("version alone") << QByteArray("selvio/1") << malformed;
        QTest::newRow("another version") << QByteArray("selvio/2 press 3") << QByteArray("version");
        QTest::newRow("unknown verb") << QByteArray("selvio/1 play 3") << malformed;
        QTest::newRow("upper case verb") << QByteArray("selvio/1 PRESS 3") << malformed;
        QTest::newRow("press without a button") << QByteArray("selvio/1 press") << malformed;
        QTest::newRow("press, two buttons") << QByteArray("selvio/1 press 3 4") << malformed;
        // Fields are split on exactly one space; the rows here expect extra spaces to be refused,
        // not trimmed.
        QTest::newRow("two spaces") << QByteArray("selvio/1  press 3") << malformed;
        QTest::newRow("trailing space") << QByteArray("selvio/1 press 3 ") << malformed;
        // The expected result is range, not malformed: the carriage return is not stripped as a
        // line end but stays in the last field, which then fails as a number.
        QTest::newRow("carriage return") << QByteArray("selvio/1 press 3\r") << range;
        QTest::newRow("button 19") << QByteArray("selvio/1 press 19") << range;
        QTest::newRow("negative button") << QByteArray("selvio/1 press -1") << range;
        QTest::newRow("signed button") << QByteArray("selvio/1 press +1") << range;
        QTest::newRow("fractional button") << QByteArray("selvio/1 press 1.0") << range;
        QTest::newRow("huge button") << QByteArray("selvio/1 press 99999999999") << range;
        QTest::newRow("slot 4") << QByteArray("selvio/1 stop 4") << range;
        QTest::newRow("stop all with a slot") << QByteArray("selvio/1 stopall 1") << malformed;
        QTest::newRow("fade without seconds") << QByteArray("selvio/1 fade 1") << malformed;
        QTest::newRow("fade too short") << QByteArray("selvio/1 fade 1 0.099") << range;
        QTest::newRow("fade too long") << QByteArray("selvio/1 fade 1 30.001") << range;
        QTest::newRow("fade of slot 4") << QByteArray("selvio/1 fade 4 1") << range;
        QTest::newRow("fade with a comma") << QByteArray("selvio/1 fade 1 1,5") << range;
        QTest::newRow("fade with an exponent") << QByteArray("selvio/1 fadeall 1e1") << range;
        QTest::newRow("fade, not a number") << QByteArray("selvio/1 fadeall nan") << range;
        QTest::newRow("fade, infinite") << QByteArray("selvio/1 fadeall inf") << range;
        QTest::newRow("fade, a point alone") << QByteArray("selvio/1 fadeall 1.") << range;
        QTest::newRow("fade, no whole part") << QByteArray("selvio/1 fadeall .5") << range;
        QTest::newRow("loudness too high") << QByteArray("selvio/1 loudness 0.5") << range;
        QTest::newRow("loudness too low") << QByteArray("selvio/1 loudness -70.5") << range;
        QTest::newRow("loudness, a word") << QByteArray("selvio/1 loudness loud") << range;
        QTest::newRow("loudness, nothing") << QByteArray("selvio/1 loudness") << malformed;
        QTest::newRow("output with a tab")
            << QByteArray("selvio/1 output a\tb") << QByteArray("text");
        QTest::newRow("output with a NUL")
            << QByteArray("selvio/1 output a\0b", 19) << QByteArray("text");
        QTest::newRow("output, not UTF-8")
            << QByteArray("selvio/1 output \xff\xfe") << QByteArray("text");
        QTest::newRow("output, an overlong slash")
            << QByteArray("selvio/1 output \xc0\xaf") << QByteArray("text");
        QTest::newRow("output, a surrogate")
            << QByteArray("selvio/1 output \xed\xa0\x80") << QByteArray("text");
        QTest::newRow("output, cut in a character")
            << QByteArray("selvio/1 output \xce") << QByteArray("text");
        QTest::newRow("output, a C1 control")
            << QByteArray("selvio/1 output \xc2\x85") << QByteArray("text");
        // A name of 1100 bytes makes the whole line fail as too-long rather than being judged as
        // text.
        QTest::newRow("too long") << "selvio/1 output " + QByteArray(1100, 'x')
                                  << QByteArray("too-long");
    }
    void refused() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, problem);
        // The string_view carries the explicit size so that the NUL row reaches the parser whole.
        // The taken test's toStdString is enough there, since none of its lines holds a NUL.
        const instance::ParsedRequest parsed =
            instance::parseRequest(std::string_view(line.constData(), line.size()));
        QVERIFY(!parsed.request.has_value());
        // The problem is a C string, compared by its bytes against the expected code.
        QCOMPARE(QByteArray(parsed.problem), problem);
    }

    // The sending run's lines: each the request it was made from, with its line feed.
    void encoded_data() {
        // An empty expected line means encodeRequest must refuse to write one: a name with a line
        // feed, a fade out of range, and a Subscribe action.
        QTest::addColumn<instance::Request>("request");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("raise") << instance::Request{} << QByteArray("raise\n");
        QTest::newRow("press") << command(Action::Press, 14) << QByteArray("selvio/1 press 14\n");
        QTest::newRow("stop") << command(Action::Stop, 1) << QByteArray("selvio/1 stop 1\n");
        QTest::newRow("stop all") << command(Action::StopAll) << QByteArray("selvio/1 stopall\n");
        // Seconds are written with three decimals, so 0.1 becomes 0.100 and 12.25 becomes 12.250.
        QTest::newRow("fade") << command(Action::Fade, 2, 0.1)
                              << QByteArray("selvio/1 fade 2 0.100\n");
        QTest::newRow("fade all") << command(Action::FadeAll, 0, 12.25)
                                  << QByteArray("selvio/1 fadeall 12.250\n");
        QTest::newRow("output") << output(QStringLiteral("Ηχεία USB"))
                                << QByteArray("selvio/1 output Ηχεία USB\n");
        QTest::newRow("default output") << output({}) << QByteArray("selvio/1 output\n");
        QTest::newRow("loudness") << loudness(-23.0) << QByteArray("selvio/1 loudness -23.000\n");
        QTest::newRow("loudness off") << loudness({}) << QByteArray("selvio/1 loudness off\n");
        QTest::newRow("a name no line carries") << output(QStringLiteral("a\nb")) << QByteArray();
        QTest::newRow("a fade out of range") << command(Action::Fade, 0, 31.0) << QByteArray();
        QTest::newRow("subscribe, the OSC server's own")
            << command(Action::Subscribe) << QByteArray();
    }
    void encoded() {
        QFETCH(instance::Request, request);
        QFETCH(QByteArray, line);
        const QByteArray written = QByteArray::fromStdString(instance::encodeRequest(request));
        QCOMPARE(written, line);
        // Rows that expect no line end here; there is nothing to read back.
        if (line.isEmpty()) return;
        const instance::ParsedRequest parsed =
            instance::parseRequest(std::string_view(written.constData(), written.size() - 1));
        QVERIFY(parsed.request.has_value());
        QVERIFY(*parsed.request == request);
        // The written line, its feed included, must fit the bound that the receiving side reads
        // against.
        QVERIFY(static_cast<std::size_t>(written.size()) <= instance::kMaxRequest);
    }

    // The window's process runs in the user's locale, whose decimal point may be a comma; the
    // line keeps its dot. The locale is made here (Greek, as the studio's own), so that the test
    // does not depend on the locales the machine has generated.
    void encodedInACommaLocale() {
        // The folder, and the compiled locale in it, are removed when the test returns.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess make;
        // Compiles the el_GR definition with the UTF-8 charmap into the temporary folder, so that
        // no system-generated locale is needed. The wait allows up to 60 seconds.
        make.start(QStringLiteral("localedef"),
                   {QStringLiteral("-i"), QStringLiteral("el_GR"), QStringLiteral("-f"),
                    QStringLiteral("UTF-8"), folder.filePath(QStringLiteral("el_GR.UTF-8"))});
        QVERIFY2(make.waitForFinished(60000) && make.exitCode() == 0,
                 make.readAllStandardError().constData());
        // With glibc, LOCPATH makes setlocale look for locales in this folder.
        qputenv("LOCPATH", QFile::encodeName(folder.path()));
        QVERIFY(std::setlocale(LC_NUMERIC, "el_GR.UTF-8") != nullptr);
        // Confirms that the decimal point really is a comma; otherwise a passing comparison would
        // prove nothing.
        QCOMPARE(*std::localeconv()->decimal_point, ',');
        const std::string line = instance::encodeRequest(loudness(-23.5));
        // The C locale and the environment are restored before the comparison, because a failing
        // QCOMPARE returns at once and would otherwise leave the Greek numeric locale for later
        // tests.
        std::setlocale(LC_NUMERIC, "C");
        qunsetenv("LOCPATH");
        QCOMPARE(QByteArray::fromStdString(line), QByteArray("selvio/1 loudness -23.500\n"));
    }
};

// Runs the slots without creating an application object; the tests need no event loop.
QTEST_APPLESS_MAIN(TestInstanceRequest)
#include "test_instance_request.moc"
