// The user button editor, driven as the operator drives it: the real dialog over the real main
// window, and Qt's own colour and file pickers, reached as the active modal widget from inside the
// modal loops.

#include "app/main_window.h"
#include "settings/settings_file.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "userbuttons/button_editor.h"
#include "userbuttons/user_button_settings.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace selvio;

namespace {

// Raw colour values in the integer form that fillColor, setFillColor and colorFromValue use; the
// tests compare them as plain std::int32_t.
constexpr std::int32_t kRed = 0x000000FF;
constexpr std::int32_t kGreen = 0x0000FF00;

// Types text into a widget one key event at a time, Greek letters included.
void typeText(QWidget* widget, const QString& text) {
    // Each character goes out as Key_unknown with the character carried as the event text, so the
    // receiver inserts it from the text alone; that works for Greek letters that have no Qt::Key
    // code of their own.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Select-all then Delete empties the box through a real key event before typing, so the new value
// arrives as operator input and not through setText.
void replaceText(QLineEdit* box, const QString& text) {
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    typeText(box, text);
}

// The click lands at (6,6), inside the face of every button the tests press; the smallest of them
// is 23 pixels high.
void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, 6)); }

// Qt's own pickers keep their buttons in a QDialogButtonBox child, so every such box is searched.
// QPushButton::click emits clicked just as a mouse click would.
void clickBox(QDialog* dialog, QDialogButtonBox::StandardButton which) {
    const auto boxes = dialog->findChildren<QDialogButtonBox*>();
    for (QDialogButtonBox* box : boxes) {
        if (QPushButton* button = box->button(which)) {
            button->click();
            return;
        }
    }
    // Rejecting still ends the picker's modal loop, so a missing button fails a later check
    // instead of hanging the test.
    dialog->reject();  // no such button: leave anyway, the test's checks then fail
}

// The close box of the title bar: a close request from the window system.
void closeBox(QWidget* window) { window->windowHandle()->close(); }

// The three ways the editor can be ended; it is used as a test data column, which needs the
// Q_DECLARE_METATYPE below.
enum class Ending { OK, Cancel, CloseBox };

// OK and Cancel go through a mouse click; the close box goes through the window handle, as a
// request from the window system would.
void end(frmButton* dialog, Ending how) {
    switch (how) {
    case Ending::OK: click(dialog->cmdOK); break;
    case Ending::Cancel: click(dialog->cmdCancel); break;
    case Ending::CloseBox: closeBox(dialog); break;
    }
}

// Picks a colour in the colour picker that cmdFindColor opens; checks it opened on `initial`.
void pickColor(frmButton* dialog, std::int32_t initial, std::optional<std::int32_t> choice,
               bool* openedOnInitial) {
    // cmdFindColor blocks in the picker's modal loop, so the watch must be in place before the
    // click. It runs the lambda once the QColorDialog is the active modal widget. The lambda
    // writes the result through the captured pointer, and an empty choice cancels the picker.
    const auto pickerWatch = test::whenModal<QColorDialog>([=](QColorDialog* picker) {
        *openedOnInitial = picker->currentColor() == colorFromValue(initial);
        if (choice) {
            picker->setCurrentColor(colorFromValue(*choice));
            clickBox(picker, QDialogButtonBox::Ok);
        } else {
            clickBox(picker, QDialogButtonBox::Cancel);
        }
    });
    click(dialog->cmdFindColor);
}

}  // namespace

// Needed so that QTest::addColumn and QFETCH can carry Ending values.
Q_DECLARE_METATYPE(Ending)

class TestButtonEditor : public QObject {
    Q_OBJECT

private:
    // Recreated in each init, so every test starts with an empty settings directory, an empty
    // program directory and a new main window.
    std::unique_ptr<QTemporaryDir> config_;
    std::unique_ptr<QTemporaryDir> program_;
    std::unique_ptr<frmStudio> window_;

    // Writes the caption, the file path (kept as the label's tag) and the fill colour straight
    // onto user button n, without going through the editor.
    void setButton(int n, const QString& caption, const QString& file, std::int32_t color) {
        window_->lblYourAudio(n)->setCaption(caption);
        window_->lblYourAudio(n)->setTag(file);
        window_->shUser(n)->setFillColor(color);
    }
    // Reads the same three values back from the main window and compares them.
    void compareButton(int n, const QString& caption, const QString& file, std::int32_t color) {
        QCOMPARE(window_->lblYourAudio(n)->caption(), caption);
        QCOMPARE(window_->lblYourAudio(n)->tag(), file);
        QCOMPARE(window_->shUser(n)->fillColor(), color);
    }
    // GetButton(n) with `inside` run in the dialog's modal loop; it must end the dialog.
    void edit(int n, std::function<void(frmButton*)> inside) {
        // GetButton runs the dialog modally and returns only once the dialog ends, so the watch
        // has to be armed first. If the watchdog fired, the test fails.
        const auto watchdog = test::whenModal<frmButton>(std::move(inside));
        // The cast is there because GetButton takes a std::int16_t.
        window_->GetButton(static_cast<std::int16_t>(n));
        QVERIFY(!watchdog->fired());
    }

private slots:
    void init() {
        config_ = std::make_unique<QTemporaryDir>();
        program_ = std::make_unique<QTemporaryDir>();
        QVERIFY(config_->isValid() && program_->isValid());
        // QSettings and XDG_CONFIG_HOME both point at the temporary directory before the window is
        // built, so any settings it reads or writes on construction land there.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_->path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_->path()));
        // The temporary program directory is handed to the window as its own directory; tests put
        // their sound files in it.
        window_ = std::make_unique<frmStudio>(program_->path());
        window_->show();
        // Grabs, focus and geometry checks later on need a window that is mapped.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup() {
        // Through the close sequence, so that the player slots are emptied as at every end of
        // the program.
        if (window_) window_->close();
        // The window goes first, while the directories it uses still exist; the directories
        // follow.
        window_.reset();
        program_.reset();
        config_.reset();
    }

    // The whole layout is checked from inside the modal loop, the dialog is then cancelled, and
    // afterwards the button must be unchanged.
    void layoutAndLook() {
        setButton(0, QStringLiteral("ΠΡΩΤΟ"), QStringLiteral("/a/b.wav"), kRed);
        edit(0, [this](frmButton* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Διαμόρφωση κουμπιού"));
            QCOMPARE(d->size(), QSize(492, 259));
            // Equal minimum and maximum sizes mean a fixed size that the operator cannot change.
            QCOMPARE(d->minimumSize(), d->maximumSize());
            QVERIFY(!d->windowIcon().isNull());
            const Qt::WindowFlags flags = d->windowFlags();
            QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
            QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
            QVERIFY(flags & Qt::WindowCloseButtonHint);
            // Parenting to the main window is what keeps the dialog off the taskbar.
            QCOMPARE(d->parentWidget(), window_.get());  // owned: no taskbar entry of its own
            QCOMPARE(d->palette().color(QPalette::Window), QColor(Qt::white));

            // The frame centred over the main window's frame, as the About window is.
            const QPoint offset = d->frameGeometry().center() - window_->frameGeometry().center();
            QVERIFY2(offset.manhattanLength() <= 2,
                     qPrintable(QStringLiteral("offset %1,%2").arg(offset.x()).arg(offset.y())));

            // The button's values.
            QCOMPARE(d->shButtonColor->fillColor(), kRed);
            QCOMPARE(d->txtCaption->text(), QStringLiteral("ΠΡΩΤΟ"));
            QCOMPARE(d->txtFilename->text(), QStringLiteral("/a/b.wav"));
            QCOMPARE(d->tag(), QString());

            // Positions in pixels.
            QCOMPARE(d->cmdCancel->geometry(), QRect(408, 226, 77, 27));
            QCOMPARE(d->cmdOK->geometry(), QRect(306, 226, 101, 27));
            QCOMPARE(d->cmdFindColor->geometry(), QRect(246, 120, 119, 23));
            QCOMPARE(d->txtCaption->geometry(), QRect(18, 122, 157, 21));
            QCOMPARE(d->cmdFindFile->geometry(), QRect(368, 62, 83, 23));
            QCOMPARE(d->txtFilename->geometry(), QRect(16, 64, 353, 21));
            QCOMPARE(d->shButtonColor->geometry(), QRect(368, 120, 31, 23));
            QCOMPARE(d->Label3->geometry(), QRect(16, 106, 209, 17));
            QCOMPARE(d->Label2->geometry(), QRect(246, 104, 181, 17));
            QCOMPARE(d->Label1->geometry(), QRect(16, 46, 457, 17));
            // The picture covers 493x264, a little more than the 492x259 dialog, and its pixmap
            // has exactly that size.
            QCOMPARE(d->Image1->geometry(), QRect(0, 0, 493, 264));
            QCOMPARE(d->Image1->picture().deviceIndependentSize().toSize(), QSize(493, 264));

            // Stacking: the picture beneath all, cmdCancel on top.
            const QObjectList& children = d->children();
            // Siblings stack in the order they appear in children(), with later ones on top, so
            // index order here is stacking order.
            QVERIFY(children.indexOf(d->Image1) < children.indexOf(d->Label1));
            QVERIFY(children.indexOf(d->Label1) < children.indexOf(d->shButtonColor));
            QVERIFY(children.indexOf(d->shButtonColor) < children.indexOf(d->cmdCancel));

            // Texts, exactly.
            QCOMPARE(d->cmdCancel->text(), QStringLiteral("Άκυρο..."));
            QCOMPARE(d->cmdOK->text(), QString::fromUtf16(u"\u039F\u039A"));
            QCOMPARE(d->cmdFindColor->text(), QStringLiteral("Έυρεση Χρώματος"));
            QCOMPARE(d->cmdFindFile->text().at(0), QChar(0x0388));
            QCOMPARE(d->cmdFindFile->text(), QStringLiteral("Έυρεση"));
            QCOMPARE(d->Label3->caption(), QStringLiteral("Τι θέλεις να γράφει επάνω;"));
            QCOMPARE(d->Label2->caption(), QStringLiteral("Τι χρώμα θέλεις να έχει;"));
            QCOMPARE(
                d->Label1->caption(),
                QStringLiteral("Ποιό αρχείο ήχου θέλεις να παίζει όταν πατάς αυτό το κουμπί;"));

            // Fonts.
            for (Label* label : {d->Label1, d->Label2, d->Label3}) {
                QVERIFY(label->font().bold());
                QCOMPARE(label->font().pointSizeF(), 9.75);
                QVERIFY(!label->autoFillBackground());
            }
            QVERIFY(d->cmdOK->font().bold());
            QCOMPARE(d->cmdOK->font().pointSizeF(), 8.25);
            QVERIFY(!d->cmdCancel->font().bold());

            // Faces filled with their colours (sampled inside the edge, away from the text).
            auto face = [](QWidget* button) { return button->grab().toImage().pixelColor(4, 4); };
            const QColor peach(255, 224, 192);
            QCOMPARE(face(d->cmdCancel), peach);
            QCOMPARE(face(d->cmdFindColor), peach);
            QCOMPARE(face(d->cmdFindFile), peach);
            QCOMPARE(face(d->cmdOK), QColor(Qt::white));

            // Neither Enter nor Esc belongs to a button.
            for (QPushButton* b : {d->cmdOK, d->cmdCancel, d->cmdFindFile, d->cmdFindColor}) {
                QVERIFY(!b->isDefault());
                QVERIFY(!b->autoDefault());
            }
            QTest::keyClick(d, Qt::Key_Escape);
            QTest::keyClick(d->txtCaption, Qt::Key_Return);
            QTest::keyClick(d->cmdOK, Qt::Key_Enter);
            QVERIFY(d->isVisible());
            QCOMPARE(d->tag(), QString());

            // Tab order.
            d->activateWindow();
            d->txtFilename->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), d->txtFilename);
            // Six Tab presses come back to txtFilename, which shows that the focus chain is a
            // closed cycle through exactly these widgets.
            const QList<QWidget*> order{d->cmdFindFile, d->txtCaption, d->cmdFindColor,
                                        d->cmdOK,       d->cmdCancel,  d->txtFilename};
            for (QWidget* next : order) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), next);
            }
            click(d->cmdCancel);
        });
        compareButton(0, QStringLiteral("ΠΡΩΤΟ"), QStringLiteral("/a/b.wav"), kRed);
    }

    // The main window takes no input while the editor is up.
    void mainWindowBlocked() {
        edit(1, [this](frmButton* d) {
            // The editor is the active modal widget, so Qt holds back input to the main window.
            QCOMPARE(QApplication::activeModalWidget(), d);
            QVERIFY(d->isModal());
            QVERIFY(QApplication::activeModalWidget() != window_.get());
            click(d->cmdCancel);
        });
    }

    void endings_data() {
        QTest::addColumn<Ending>("how");
        QTest::addColumn<bool>("applied");
        // Only OK writes the changed caption, file and colour back; Cancel and the close box leave
        // the button as it was.
        QTest::newRow("OK") << Ending::OK << true;
        QTest::newRow("Cancel") << Ending::Cancel << false;
        QTest::newRow("close box") << Ending::CloseBox << false;
    }
    // All three values changed, then the dialog ended one of three ways.
    void endings() {
        QFETCH(Ending, how);
        QFETCH(bool, applied);
        setButton(3, QStringLiteral("ΠΑΛΙΟ"), QStringLiteral("/old.wav"), kRed);
        bool openedOnInitial = false;
        // QPointer becomes null if the dialog is deleted, which is how the close-box case is
        // detected below.
        QPointer<frmButton> first;
        edit(3, [&](frmButton* d) {
            first = d;
            replaceText(d->txtCaption, QStringLiteral("Νέο κείμενο"));
            replaceText(d->txtFilename, QStringLiteral("/new/ήχος.mp3"));
            pickColor(d, kRed, kGreen, &openedOnInitial);
            // The swatch in the dialog shows the new colour right away, while the button on the
            // main window keeps its old colour until OK.
            QCOMPARE(d->shButtonColor->fillColor(), kGreen);  // shows at once
            QCOMPARE(window_->shUser(3)->fillColor(), kRed);  // the button only through OK
            end(d, how);
        });
        QVERIFY(openedOnInitial);
        if (applied)
            compareButton(3, QStringLiteral("Νέο κείμενο"), QStringLiteral("/new/ήχος.mp3"),
                          kGreen);
        else
            compareButton(3, QStringLiteral("ΠΑΛΙΟ"), QStringLiteral("/old.wav"), kRed);

        // The next showing: a kept dialog after OK and Cancel, a fresh one after the close box;
        // either way filled with the values of the button it is called for.
        setButton(4, QStringLiteral("ΠΕΜΠΤΟ"), QString(), 0x00C0E0FF);
        QPointer<frmButton> second;
        edit(4, [&](frmButton* d) {
            second = d;
            QCOMPARE(d->txtCaption->text(), QStringLiteral("ΠΕΜΠΤΟ"));
            QCOMPARE(d->txtFilename->text(), QString());
            QCOMPARE(d->shButtonColor->fillColor(), 0x00C0E0FF);
            click(d->cmdCancel);
        });
        // After the close box the old dialog is deleted and a new one is built; after OK or Cancel
        // the same object is shown again.
        if (how == Ending::CloseBox) {
            QTRY_VERIFY(first.isNull());  // discarded with all its contents
            QVERIFY(second != nullptr);
        } else {
            QCOMPARE(second.data(), first.data());
        }
        // buttonEditor on the main window must name whichever dialog was shown last.
        QCOMPARE(window_->buttonEditor(), second.data());
    }

    void typedPath() {
        setButton(0, QStringLiteral("Α"), QString(), kRed);
        edit(0, [](frmButton* d) {
            // The path is typed into an empty box; a file that does not exist is still taken
            // exactly as typed.
            typeText(d->txtFilename, QStringLiteral("/no/such/file.mp3"));
            click(d->cmdOK);
        });
        compareButton(0, QStringLiteral("Α"), QStringLiteral("/no/such/file.mp3"), kRed);
    }

    void filePicker_data() {
        // The rows sit on either side of a length limit: a result of 4 characters leaves the field
        // alone, one of 5 replaces it. The row marked "wav" stands for a real file created at run
        // time.
        QTest::addColumn<QString>("pick");  // "" cancels the picker
        QTest::addColumn<bool>("replaces");
        QTest::newRow("cancelled") << QString() << false;
        QTest::newRow("4 characters") << QStringLiteral("/a.w") << false;
        QTest::newRow("5 characters") << QStringLiteral("/ab.w") << true;
        QTest::newRow("real file") << QStringLiteral("wav") << true;
    }
    void filePicker() {
        QFETCH(QString, pick);
        QFETCH(bool, replaces);
        const QString wav = program_->path() + QStringLiteral("/μουσική.wav");
        QVERIFY(test::writeWav(wav, 0.1));
        // The real file's path is known only after the temporary directory exists, so the row's
        // marker is swapped for it here.
        if (pick == QStringLiteral("wav")) pick = wav;
        setButton(2, QStringLiteral("Γ"), QStringLiteral("/kept.wav"), kRed);

        bool pickerRight = false;
        edit(2, [&](frmButton* d) {
            const auto pickerWatch = test::whenModal<QFileDialog>([&](QFileDialog* picker) {
                // Besides its title, filter and mode, the picker must not open with the field's
                // current path already selected.
                pickerRight = picker->windowTitle() == QStringLiteral("Αρχείο Ήχου") &&
                              picker->nameFilters() ==
                                  QStringList{QStringLiteral("Αρχεία MP3 και WAV (*.mp3 *.wav)")} &&
                              picker->testOption(QFileDialog::HideNameFilterDetails) &&
                              picker->acceptMode() == QFileDialog::AcceptOpen &&
                              picker->selectedFiles().value(0) != QStringLiteral("/kept.wav");
                if (pick.isEmpty()) {
                    clickBox(picker, QDialogButtonBox::Cancel);
                    return;
                }
                // The short results cannot be files that exist; let the picker return them anyway.
                if (pick != wav) picker->setFileMode(QFileDialog::AnyFile);
                picker->selectFile(pick);
                clickBox(picker, QDialogButtonBox::Open);
            });
            click(d->cmdFindFile);
            QCOMPARE(d->txtFilename->text(), replaces ? pick : QStringLiteral("/kept.wav"));
            click(d->cmdOK);
        });
        QVERIFY(pickerRight);
        compareButton(2, QStringLiteral("Γ"), replaces ? pick : QStringLiteral("/kept.wav"), kRed);
    }

    void colorPicker_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }
    void colorPicker() {
        QFETCH(bool, confirm);
        setButton(1, QStringLiteral("Β"), QString(), 0x00123456);
        bool openedOnInitial = false;
        edit(1, [&](frmButton* d) {
            // Without a choice the picker is cancelled; the swatch, and after OK the button, must
            // then keep their old value.
            pickColor(d, 0x00123456, confirm ? std::optional<std::int32_t>(kGreen) : std::nullopt,
                      &openedOnInitial);
            QCOMPARE(d->shButtonColor->fillColor(), confirm ? kGreen : 0x00123456);
            click(d->cmdOK);
        });
        QVERIFY(openedOnInitial);
        QCOMPARE(window_->shUser(1)->fillColor(), confirm ? kGreen : 0x00123456);
    }

    // A dialog kept after OK on button 0 must be refilled for button 2 and not show button 0's
    // edited values.
    void secondButtonAfterOkOnFirst() {
        setButton(0, QStringLiteral("ΜΗΔΕΝ"), QStringLiteral("/zero.wav"), kRed);
        setButton(2, QStringLiteral("ΔΥΟ"), QStringLiteral("/two.mp3"), kGreen);
        edit(0, [](frmButton* d) {
            replaceText(d->txtCaption, QStringLiteral("ΜΗΔΕΝ!"));
            click(d->cmdOK);
        });
        edit(2, [](frmButton* d) {
            QCOMPARE(d->txtCaption->text(), QStringLiteral("ΔΥΟ"));
            QCOMPARE(d->txtFilename->text(), QStringLiteral("/two.mp3"));
            QCOMPARE(d->shButtonColor->fillColor(), kGreen);
            click(d->cmdOK);
        });
        compareButton(0, QStringLiteral("ΜΗΔΕΝ!"), QStringLiteral("/zero.wav"), kRed);
        compareButton(2, QStringLiteral("ΔΥΟ"), QStringLiteral("/two.mp3"), kGreen);
    }

    // An emptied file field leaves the button without a file: its next left press opens the
    // editor again. An emptied caption is taken as it is.
    void emptiedFields() {
        const QString wav = program_->path() + QStringLiteral("/x.wav");
        QVERIFY(test::writeWav(wav, 0.1));
        setButton(1, QStringLiteral("Β"), wav, kRed);
        edit(1, [](frmButton* d) {
            // One field is emptied with Delete and the other with Backspace, so both ways of
            // erasing are covered.
            d->txtFilename->selectAll();
            QTest::keyClick(d->txtFilename, Qt::Key_Delete);
            d->txtCaption->selectAll();
            QTest::keyClick(d->txtCaption, Qt::Key_Backspace);
            click(d->cmdOK);
        });
        compareButton(1, QString(), QString(), kRed);

        bool opened = false;
        const auto watchdog = test::whenModal<frmButton>([&](frmButton* d) {
            opened = true;
            click(d->cmdCancel);
        });
        // In these tests imgButton 14, 15 and 16 pair with user buttons 0, 1 and 2. A left press
        // on a button with no file opens the editor instead of playing.
        QTest::mousePress(window_->imgButton(15), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!watchdog->fired());
        QVERIFY(opened);
        // No sound was started, so the first player slot is still empty.
        QCOMPARE(window_->MMA(0)->FileName(), QString());
    }

    void pressOpensEditor_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    // Right and middle presses open the editor even when the button has a file.
    void pressOpensEditor() {
        QFETCH(Qt::MouseButton, button);
        setButton(2, QStringLiteral("ΤΡΙΤΟ"), QStringLiteral("/three.wav"), kGreen);
        QString shown;
        const auto watchdog = test::whenModal<frmButton>([&](frmButton* d) {
            shown = d->txtCaption->text();
            click(d->cmdCancel);
        });
        QTest::mousePress(window_->imgButton(16), button, {}, QPoint(5, 5));
        QVERIFY(!watchdog->fired());
        QCOMPARE(shown, QStringLiteral("ΤΡΙΤΟ"));
    }

    void unchangedOkKeepsValues_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("blanks") << QStringLiteral("  άκρα  ");
        QTest::newRow("empty") << QString();
        QTest::newRow("line break") << QStringLiteral("πρώτη\nδεύτερη");
        // Six characters repeated 8000 times gives 48,000 characters.
        QTest::newRow("long") << QStringLiteral("μακρύ ").repeated(8000);
        QTest::newRow("markup") << QStringLiteral("<b>όχι έντονο</b>");
    }
    void unchangedOkKeepsValues() {
        QFETCH(QString, text);
        setButton(4, text, text + QStringLiteral(".wav"), 0x00ABCDEF);
        edit(4, [](frmButton* d) { click(d->cmdOK); });
        compareButton(4, text, text + QStringLiteral(".wav"), 0x00ABCDEF);
    }

    // Shown again after the operator moved it, it stays where it was left.
    void keepsItsPlace() {
        // The dialog is moved through its window handle, as the window manager would move it, and
        // the new geometry is waited for because it arrives later.
        QPoint movedTo;
        edit(0, [&](frmButton* d) {
            movedTo = d->geometry().topLeft() + QPoint(37, 23);
            d->windowHandle()->setPosition(movedTo);  // as the window manager moves it
            QTRY_COMPARE(d->geometry().topLeft(), movedTo);
            click(d->cmdCancel);
        });
        QPoint shownAt;
        edit(0, [&](frmButton* d) {
            shownAt = d->geometry().topLeft();
            click(d->cmdCancel);
        });
        QCOMPARE(shownAt, movedTo);
    }

    // While the editor is up the poll goes on and a sound that ends has its overlay cleared.
    void soundEndsWhileEditorOpen() {
        const QString wav = program_->path() + QStringLiteral("/short.wav");
        QVERIFY(test::writeWav(wav, 0.3));
        setButton(0, QStringLiteral("ΗΧΟΣ"), wav, kRed);
        // A left press on imgButton(14) plays the file in slot 0 and shows the stop overlay for
        // it.
        QTest::mousePress(window_->imgButton(14), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(window_->MMA(0)->FileName(), wav);
        QVERIFY(window_->lblStop(0)->isVisible());

        bool polled = false;
        bool cleared = false;
        edit(1, [&](frmButton* d) {
            // qWaitFor keeps handling events inside the editor's modal loop, so the main window's
            // poll timer goes on running. The check also succeeds if the short sound has already
            // ended and emptied the slot.
            polled = QTest::qWaitFor(
                [&] {
                    return window_->lblPlaystate(0)->caption() ==
                               QString::number(AudioPlayer::StatePlaying) ||
                           window_->MMA(0)->FileName().isEmpty();
                },
                5000);
            // The stop overlay and the MMX1 overlay are hidden, and the slot's file is emptied.
            cleared = QTest::qWaitFor(
                [&] {
                    return !window_->lblStop(0)->isVisible() && !window_->MMX1(0)->isVisible() &&
                           window_->MMA(0)->FileName().isEmpty();
                },
                5000);
            click(d->cmdCancel);
        });
        QVERIFY(polled);
        QVERIFY(cleared);
    }

    // Under the main window's own sequences: a right press on the third user button, a caption
    // and a file typed, OK; the caption shows, a left press plays the file, the close stores it.
    void editThenPlayThenSave() {
        const QString wav = program_->path() + QStringLiteral("/τρίτο.wav");
        QVERIFY(test::writeWav(wav, 0.5));
        QString shownCaption;
        const auto watchdog = test::whenModal<frmButton>([&](frmButton* d) {
            shownCaption = d->txtCaption->text();
            replaceText(d->txtCaption, QStringLiteral("ΔΕΛΤΙΟ"));
            typeText(d->txtFilename, wav);
            click(d->cmdOK);
        });
        QTest::mousePress(window_->imgButton(16), Qt::RightButton, {}, QPoint(5, 5));
        QVERIFY(!watchdog->fired());
        // This is the stock caption of the third user button, since init starts from empty
        // settings.
        QCOMPARE(shownCaption, QStringLiteral("Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ 3"));
        QCOMPARE(window_->lblYourAudio(2)->caption(), QStringLiteral("ΔΕΛΤΙΟ"));

        QTest::mousePress(window_->imgButton(16), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(window_->MMA(0)->FileName(), wav);
        // close returns true when the close is accepted; the close sequence is what writes the
        // buttons to the settings file.
        QVERIFY(window_->close());

        QSettings settingsFile(settings::filePath(), QSettings::IniFormat);
        settingsFile.beginGroup(QString::fromLatin1(presets::kGroup));
        QCOMPARE(settingsFile.value(presets::textKey(2)), QVariant(QStringLiteral("ΔΕΛΤΙΟ")));
        QCOMPARE(settingsFile.value(presets::filenameKey(2)), QVariant(wav));
        // The colour is stored as a string with a leading space, and the comparison includes that
        // space.
        QCOMPARE(settingsFile.value(presets::colorKey(2)), QVariant(QStringLiteral(" 16777215")));
    }
};

// Builds the QApplication that the widgets need and runs every private slot as a test function.
QTEST_MAIN(TestButtonEditor)
#include "test_button_editor.moc"
