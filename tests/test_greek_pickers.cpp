// The editor's colour and file pickers speak Greek: each is opened as the editor opens it, with
// the program's built-in catalogue installed as at start, and every text it can show is read back
// from its widgets. Nothing may be left in English; each picker is also saved as a picture.

#include "app/dialog_translation.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "userbuttons/button_editor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace selvio;

namespace {

// Latin words a Greek operator reads as they are: file types, a web colour code, a key cap and the
// international symbols of file sizes (which Greek writes in Latin letters too).
const QStringList kLatinWords = {
    QStringLiteral("HTML"), QStringLiteral("MP3"), QStringLiteral("WAV"),  QStringLiteral("mp3"),
    QStringLiteral("wav"),  QStringLiteral("Esc"), QStringLiteral("byte"), QStringLiteral("KiB"),
    QStringLiteral("MiB"),  QStringLiteral("GiB")};

void addItemTexts(QStringList& texts, const QAbstractItemView* view) {
    const QAbstractItemModel* model = view->model();
    if (model == nullptr) return;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        for (int column = 0; column < model->columnCount(root); ++column) {
            const QModelIndex index = model->index(row, column, root);
            texts << index.data(Qt::DisplayRole).toString()
                  << index.data(Qt::ToolTipRole).toString();
        }
    }
}

void addHeaderTexts(QStringList& texts, const QHeaderView* header) {
    if (header->model() == nullptr) return;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) continue;
        texts << header->model()->headerData(section, header->orientation()).toString();
    }
}

// Every text a widget shows or speaks: captions, tool-tips, accessible names, list items, headers
// and the entries of its menus. What the operator types or picks (file names, colour codes,
// numbers in the spin boxes) is data, not text of the dialog, and is left out.
QStringList shownTexts(QWidget* dialog) {
    QStringList texts{dialog->windowTitle()};
    const auto widgets = dialog->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(dialog)) continue;
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription()
              << widget->whatsThis();
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
        if (auto* group = qobject_cast<QGroupBox*>(widget)) texts << group->title();
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        }
        if (auto* header = qobject_cast<QHeaderView*>(widget))
            addHeaderTexts(texts, header);
        else if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            addItemTexts(texts, view);
        if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            texts << field->placeholderText();
            const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
            for (const QAction* action : menu->actions())
                texts << action->text().section(u'\t', 0, 0);
        }
    }
    for (const QAction* action : dialog->findChildren<QAction*>()) texts << action->text();
    QStringList shown;
    for (QString text : texts) {
        text.remove(u'&');
        if (!text.trimmed().isEmpty() && !shown.contains(text)) shown << text;
    }
    return shown;
}

// The texts that still hold Latin letters once data and the accepted Latin words are taken out.
QStringList englishLeft(const QStringList& texts, const QStringList& data) {
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QStringList left;
    for (const QString& text : texts) {
        QString rest = text;
        for (const QString& part : data) rest.remove(part);
        for (const QString& word : kLatinWords)
            rest.remove(QRegularExpression(QStringLiteral("\\b%1\\b").arg(word)));
        if (rest.contains(latin)) left << text;
    }
    return left;
}

QString listed(const QStringList& texts) {
    return QStringLiteral("«") + texts.join(QStringLiteral("», «")) + QStringLiteral("»");
}

}  // namespace

class TestGreekPickers : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> scratch_;
    QString shotFolder_;
    QStringList data_;  // folder and file names of the test's own, shown by the file picker

    void save(QWidget* picker, const QString& name, const QStringList& texts) {
        QVERIFY(picker->grab().save(shotFolder_ + u'/' + name + QStringLiteral(".png")));
        QFile list(shotFolder_ + u'/' + name + QStringLiteral(".txt"));
        QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write(texts.join(u'\n').toUtf8() + '\n');
        qInfo().noquote() << name << "shows:" << listed(texts);
    }

private slots:
    void initTestCase() {
        QVERIFY(installDialogTranslation(*qApp));
        shotFolder_ = QDir::currentPath() + QStringLiteral("/picker_screens");
        QVERIFY(QDir().mkpath(shotFolder_));

        // A home and a folder of sounds with Greek names, as a Greek operator has them; the
        // file picker opens in the folder the program was started from.
        scratch_ = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch_->isValid());
        const QString home = scratch_->path() + QStringLiteral("/Σπίτι");
        const QString sounds = home + QStringLiteral("/Ήχοι");
        QVERIFY(QDir().mkpath(sounds + QStringLiteral("/Παλιά")));
        QVERIFY(test::writeWav(sounds + QStringLiteral("/τζίνγκλ πρωινού.wav"), 0.1));
        QVERIFY(test::writeWav(sounds + QStringLiteral("/διαφήμιση.mp3"), 0.1));
        qputenv("HOME", home.toUtf8());
        QVERIFY(QDir::setCurrent(sounds));
        data_ = scratch_->path().split(u'/', Qt::SkipEmptyParts);
        data_.prepend(scratch_->path());
    }

    void filePicker() {
        frmButton editor(nullptr);
        editor.show();
        QStringList listView;
        QStringList detailView;
        const auto watch = selvio::test::whenModal<QFileDialog>([&](QFileDialog* picker) {
            auto* files = picker->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            if (files != nullptr) QTRY_VERIFY(files->model()->rowCount(files->rootIndex()) >= 3);
            listView = shownTexts(picker);
            save(picker, QStringLiteral("file_picker"), listView);
            if (auto* detail =
                    picker->findChild<QAbstractButton*>(QStringLiteral("detailModeButton"))) {
                detail->click();
                detailView = shownTexts(picker);
                save(picker, QStringLiteral("file_picker_details"), detailView);
            }
            picker->reject();
        });
        editor.cmdFindFile_Click();
        QVERIFY(watch->opened());

        QVERIFY2(listView.contains(QStringLiteral("Αρχείο Ήχου")), qPrintable(listed(listView)));
        QVERIFY2(listView.contains(QStringLiteral("Άνοιγμα")) &&
                     listView.contains(QStringLiteral("Άκυρο")),
                 qPrintable(listed(listView)));
        QVERIFY2(listView.contains(QStringLiteral("τζίνγκλ πρωινού.wav")),
                 qPrintable(listed(listView)));
        QVERIFY2(detailView.contains(QStringLiteral("Μέγεθος")), qPrintable(listed(detailView)));
        const QStringList english = englishLeft(listView + detailView, data_);
        QVERIFY2(english.isEmpty(),
                 qPrintable(QStringLiteral("left in English: ") + listed(english)));
    }

    void colorPicker() {
        frmButton editor(nullptr);
        editor.show();
        QStringList texts;
        const auto watch = selvio::test::whenModal<QColorDialog>([&](QColorDialog* picker) {
            texts = shownTexts(picker);
            save(picker, QStringLiteral("colour_picker"), texts);
            picker->reject();
        });
        editor.cmdFindColor_Click();
        QVERIFY(watch->opened());

        QVERIFY2(texts.contains(QStringLiteral("Επιλογή χρώματος")), qPrintable(listed(texts)));
        QVERIFY2(texts.contains(QStringLiteral("ΟΚ")) &&
                     texts.contains(QStringLiteral("Βασικά χρώματα")),
                 qPrintable(listed(texts)));
        const QStringList english = englishLeft(texts, {});
        QVERIFY2(english.isEmpty(),
                 qPrintable(QStringLiteral("left in English: ") + listed(english)));
    }
};

int main(int argc, char** argv) {
    // A Greek operator's desktop: the file list's dates and sizes follow the desktop's locale,
    // which Qt reads from the environment when the application starts.
    qputenv("LC_ALL", "el_GR.UTF-8");
    QApplication app(argc, argv);
    TestGreekPickers test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_greek_pickers.moc"
