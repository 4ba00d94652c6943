// Closing the main window, by its close box or by a signal from the session, stops and empties
// every slot and then writes the user buttons.

#include "app/close_signals.h"
#include "app/main_window.h"
#include "support/modal.h"
#include "support/player_process.h"
#include "support/studio.h"
#include "userbuttons/button_editor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace selvio;

namespace {

// The signals a process has a handler for, from the kernel's own account.
quint64 caughtSignals(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) return line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

bool catches(qint64 pid, int signo) { return (caughtSignals(pid) >> (signo - 1)) & 1U; }

}  // namespace

class CloseSequenceTest : public QObject {
    Q_OBJECT
private slots:
    void closeBoxStopsEmptiesAndSaves();
    void signalRunsTheCloseSequence_data();
    void signalRunsTheCloseSequence();
    void signalWhileADialogIsOpen_data();
    void signalWhileADialogIsOpen();
};

// Slots are made busy through the window's own buttons, so the close has to deal with slots that
// hold a file and with one already emptied by a stop.
void CloseSequenceTest::closeBoxStopsEmptiesAndSaves() {
    test::StudioFixture fixture(5.0);
    frmStudio& w = fixture.openWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Each press lands on the centre of a slot's image button, loading slots 0, 1 and 2 before the
    // close.
    test::pressAt(w, test::centreOf(w.imgButton(0)));
    test::pressAt(w, test::centreOf(w.imgButton(1)));
    test::pressAt(w, test::centreOf(w.imgButton(2)));
    // The stop empties the slot through the event loop rather than at once, so QTRY_VERIFY polls
    // until the file name is cleared.
    w.MMA(1)->Stop();
    QTRY_VERIFY(w.MMA(1)->FileName().isEmpty());
    // The caption is changed but not saved, so finding it in the settings file afterwards shows
    // that the close itself wrote the user buttons.
    w.lblYourAudio(3)->setCaption(QStringLiteral("ΚΛΕΙΣΙΜΟ"));

    // close() returns true only when the close event was accepted, so a refused close fails here
    // before the slots are looked at.
    QVERIFY(w.close());
    // The checks run right after close() returns, so the stopping and emptying must be done by
    // then and not left to a later event.
    for (int k = 0; k < frmStudio::kSlots; ++k) {
        QVERIFY(w.MMA(k)->FileName().isEmpty());
        QVERIFY(w.MMA(k)->State() != AudioPlayer::StatePlaying);
    }
    QSettings settingsFile(qEnvironmentVariable("XDG_CONFIG_HOME") +
                               QStringLiteral("/SelvioPlayer1/SelvioPlayer1.conf"),
                           QSettings::IniFormat);
    settingsFile.beginGroup(QStringLiteral("UserPresets"));
    // The label of slot index 3 is stored under the key ButtonText3.
    QCOMPARE(settingsFile.value(QStringLiteral("ButtonText3")).toString(),
             QStringLiteral("ΚΛΕΙΣΙΜΟ"));
    // An exact count: a button left unwritten or an extra key in the group changes it.
    QCOMPARE(settingsFile.childKeys().size(), 15);
}

void CloseSequenceTest::signalRunsTheCloseSequence_data() {
    QTest::addColumn<int>("signo");
    QTest::newRow("SIGTERM (logoff, shutdown)") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
}

void CloseSequenceTest::signalRunsTheCloseSequence() {
    QFETCH(int, signo);
    QTemporaryDir config;
    test::PlayerProcess player(config.path());
    QVERIFY(player.launch());
    // Until the player has a handler for this signal, kill() would end it by the default action
    // and the exit would not be normal, so this polls the kernel's mask for up to 20 seconds
    // first.
    QTRY_VERIFY_WITH_TIMEOUT(catches(player.processId(), signo), 20000);

    QCOMPARE(::kill(static_cast<pid_t>(player.processId()), signo), 0);
    QVERIFY(player.waitForFinished(20000));
    // A normal exit with code 0 shows the handler ran the close sequence instead of the signal
    // ending the process.
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);

    QSettings settingsFile(player.settingsFile(), QSettings::IniFormat);
    settingsFile.beginGroup(QStringLiteral("UserPresets"));
    QCOMPARE(settingsFile.childKeys().size(), 15);
    // Index 4 was never edited, so its default caption must still be written out on a close caused
    // by a signal.
    QCOMPARE(settingsFile.value(QStringLiteral("ButtonText4")).toString(),
             QStringLiteral("Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ 5"));
}

void CloseSequenceTest::signalWhileADialogIsOpen_data() {
    QTest::addColumn<bool>("editor");
    QTest::newRow("About window") << false;
    QTest::newRow("user button editor") << true;
}

// The session ends while the operator has a dialog open: the dialog closes as by its close box
// (an edit in it is dropped), then the main window runs its close sequence.
void CloseSequenceTest::signalWhileADialogIsOpen() {
    QFETCH(bool, editor);
    test::StudioFixture fixture(0.5);
    frmStudio& w = fixture.openWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The handler must be in place before the SIGTERM raised below, or that signal would end the
    // test process itself.
    CloseOnSignals closer(&w);

    bool closedBySignal = false;
    // The callback runs once the dialog is shown, while GetButton or imgAbout_Click is still
    // inside it, and the signal is raised from there.
    const auto dialog = test::whenModal<QWidget>([&closedBySignal, editor, &w](QWidget* modal) {
        // In the editor row the caption field is changed; the close that the signal causes must
        // drop this edit and not apply it.
        if (editor && w.buttonEditor() != nullptr)
            w.buttonEditor()->txtCaption->setText(QStringLiteral("ΔΕΝ ΕΦΑΡΜΟΖΕΤΑΙ"));
        ::raise(SIGTERM);
        // The signal, not this helper, has to close the dialog.
        const QPointer<QWidget> guarded(modal);
        closedBySignal =
            QTest::qWaitFor([&guarded] { return guarded.isNull() || !guarded->isVisible(); });
    });
    // The editor row opens the user button editor for button 1; the other row opens the About
    // window.
    if (editor)
        w.GetButton(1);
    else
        w.imgAbout_Click();
    // opened() confirms that a modal dialog really appeared, so the callback ran and
    // closedBySignal was set from its wait.
    QVERIFY(dialog->opened());
    QVERIFY(closedBySignal);
    QTRY_VERIFY(!w.isVisible());
    // Button 1 still shows its default caption, which shows that the edit made in the editor was
    // dropped.
    QCOMPARE(w.lblYourAudio(1)->caption(), QStringLiteral("Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ 2"));

    QSettings settingsFile(qEnvironmentVariable("XDG_CONFIG_HOME") +
                               QStringLiteral("/SelvioPlayer1/SelvioPlayer1.conf"),
                           QSettings::IniFormat);
    settingsFile.beginGroup(QStringLiteral("UserPresets"));
    QCOMPARE(settingsFile.childKeys().size(), 15);
    // The saved file holds the default caption for ButtonText1 as well, so the dropped edit did
    // not reach the disk either.
    QCOMPARE(settingsFile.value(QStringLiteral("ButtonText1")).toString(),
             QStringLiteral("Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ 2"));
}

// QTEST_MAIN creates a full QApplication, which the widget windows and dialogs in this test need.
QTEST_MAIN(CloseSequenceTest)
#include "test_close_sequence.moc"
