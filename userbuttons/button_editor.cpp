// The user button editor: the dialog frmButton, its pickers and frmStudio::GetButton.

#include "userbuttons/button_editor.h"

#include "app/main_window.h"
#include "resources/fonts.h"
#include "resources/pictures.h"
#include "userbuttons/user_button_settings.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>

#include <limits>

namespace selvio {

namespace {

constexpr std::int32_t kPeach = 0x00C0E0FF;

// A plain button whose whole face is filled with its face colour, with a thin raised edge that
// sinks while pressed.
QString faceStyle(std::int32_t face) {
    const QColor c = colorFromValue(face);
    return QStringLiteral(
               "QPushButton { background-color: %1; color: black; padding: 0px;"
               " border: 2px outset #a0a0a0; }"
               "QPushButton:focus { border-color: #606060; }"
               "QPushButton:pressed { border-style: inset; }")
        .arg(c.name());
}

template <class T, class... Args>
T* place(QWidget* parent, float left, float top, float width, float height, Args&&... args) {
    auto* element = new T(std::forward<Args>(args)..., parent);
    element->setTwipsGeometry(left, top, width, height);
    return element;
}

Label* question(QWidget* parent, float left, float top, float width, float height,
                const QString& text) {
    auto* label = place<Label>(parent, left, top, width, height);
    label->setTextFormat(Qt::PlainText);
    label->setAutoSize(false);
    label->setFont(verdanaBold(9.75));
    label->setCaption(text);
    return label;
}

CommandButton* commandButton(QWidget* parent, float left, float top, float width, float height,
                             const QString& text, std::int32_t face) {
    auto* button = place<CommandButton>(parent, left, top, width, height, text);
    // Neither Enter nor Esc belongs to any button of this dialog.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setStyleSheet(faceStyle(face));
    return button;
}

TextBox* textBox(QWidget* parent, float left, float top, float width, float height) {
    auto* box = place<TextBox>(parent, left, top, width, height);
    // Captions and paths are taken whole, however long.
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

}  // namespace

CommonDialog::CommonDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

void CommonDialog::ShowColor() {
    QColorDialog picker(owner_);
    picker.setOption(QColorDialog::DontUseNativeDialog);
    if ((Flags & cdlCCRGBInit) != 0) picker.setCurrentColor(colorFromValue(Color));
    if (picker.exec() != QDialog::Accepted) return;
    const QColor chosen = picker.selectedColor();
    if (chosen.isValid()) Color = valueFromColor(chosen);
}

void CommonDialog::ShowOpen() {
    // No initial folder or file: where the picker opens is the platform picker's own choice.
    QFileDialog picker(owner_, DialogTitle);
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setOption(QFileDialog::HideNameFilterDetails);
    picker.setAcceptMode(QFileDialog::AcceptOpen);
    picker.setFileMode(QFileDialog::ExistingFile);
    picker.setNameFilter(Filter);
    FileName.clear();
    if (picker.exec() != QDialog::Accepted) return;
    const QStringList chosen = picker.selectedFiles();
    if (chosen.isEmpty()) return;
    FileName = chosen.first();
}

frmButton::frmButton(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Διαμόρφωση κουμπιού"));
    setWindowIcon(pictures::dialogIcon());
    setFixedSize(kClientWidth, kClientHeight);
    setSizeGripEnabled(false);
    setGround(*this, colorFromValue(presets::kWhite));
    createElements();
}

// Created from the bottom of the stacking order up: a later sibling lies on top.
void frmButton::createElements() {
    Image1 = new Picture(this);
    Image1->setTwipsGeometry(design::kEditorPicture);
    Image1->setPicture(&pictures::editorPicture);

    Label1 =
        question(this, 240, 690, 6855, 255,
                 QStringLiteral("Ποιό αρχείο ήχου θέλεις να παίζει όταν πατάς αυτό το κουμπί;"));
    Label2 = question(this, 3690, 1560, 2715, 255, QStringLiteral("Τι χρώμα θέλεις να έχει;"));
    Label3 = question(this, 240, 1590, 3135, 255, QStringLiteral("Τι θέλεις να γράφει επάνω;"));

    shButtonColor = place<Shape>(this, 5520, 1800, 465, 345);
    shButtonColor->setOpaque(true);
    shButtonColor->setBorderWidth(1);
    shButtonColor->setBorderFromPalette(true);

    CD1 = new CommonDialog(this);
    CD1->DialogTitle = QStringLiteral("Αρχείο Ήχου");
    CD1->Filter = QStringLiteral("Αρχεία MP3 και WAV (*.mp3 *.wav)");

    txtFilename = textBox(this, 240, 960, 5295, 315);
    cmdFindFile = commandButton(this, 5520, 930, 1245, 345, QStringLiteral("Έυρεση"), kPeach);
    txtCaption = textBox(this, 270, 1830, 2355, 315);
    cmdFindColor =
        commandButton(this, 3690, 1800, 1785, 345, QStringLiteral("Έυρεση Χρώματος"), kPeach);
    cmdOK = commandButton(this, 4590, 3390, 1515, 405, QStringLiteral("ΟΚ"), presets::kWhite);
    cmdOK->setFont(sansSerifBold(8.25));
    cmdCancel = commandButton(this, 6120, 3390, 1155, 405, QStringLiteral("Άκυρο..."), kPeach);

    setTabOrder(txtFilename, cmdFindFile);
    setTabOrder(cmdFindFile, txtCaption);
    setTabOrder(txtCaption, cmdFindColor);
    setTabOrder(cmdFindColor, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    connect(cmdFindFile, &QPushButton::clicked, this, &frmButton::cmdFindFile_Click);
    connect(cmdFindColor, &QPushButton::clicked, this, &frmButton::cmdFindColor_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmButton::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmButton::cmdCancel_Click);
}

void frmButton::cmdFindFile_Click() {
    CD1->ShowOpen();
    const QString path = CD1->FileName;
    // A cancelled picker returns the empty text; nothing that short is a usable path.
    if (path.size() > 4) txtFilename->setText(path);
}

void frmButton::cmdFindColor_Click() {
    CD1->Flags = CommonDialog::cdlCCRGBInit;
    CD1->Color = shButtonColor->fillColor();
    CD1->ShowColor();
    shButtonColor->setFillColor(CD1->Color);
}

bool frmButton::confirmed() const {
    // Read as a number, as the tag is a free text: "1" and " 1.0" both confirm.
    bool isNumber = false;
    const double value = tag_.trimmed().toDouble(&isNumber);
    return isNumber && value == 1.0;
}

void frmButton::cmdOK_Click() {
    setTag(QStringLiteral("1"));
    hide();
}

void frmButton::cmdCancel_Click() {
    setTag(QStringLiteral("2"));
    hide();
}

// No default button and no cancel button: Enter and Esc do nothing here. QDialog would otherwise
// take Esc as a close.
void frmButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

// The close box discards the dialog with its contents; GetButton drops it once the modal loop has
// returned, so nothing is deleted under a running handler.
void frmButton::closeEvent(QCloseEvent* event) {
    discarded_ = true;
    QDialog::closeEvent(event);
}

// The first showing centres the dialog's frame over the main window's frame, as the About window
// is centred (Qt would centre the client area, one title bar too high).
void frmButton::showEvent(QShowEvent* event) {
    if (!placed_ && parentWidget() != nullptr) {
        placed_ = true;
        centreFrameOver(*this, *parentWidget()->window());
    }
    QDialog::showEvent(event);
}

// Qt centres a dialog over its owner each time it is shown unless it has been placed; after the
// first showing it stays where the operator left it.
void frmButton::hideEvent(QHideEvent* event) {
    setAttribute(Qt::WA_Moved);
    QDialog::hideEvent(event);
}

frmButton* frmStudio::buttonEditor() const { return editor_; }

void frmStudio::GetButton(std::int16_t n) {
    // The first reference to the dialog loads it (again, after the close box discarded it).
    if (editor_.isNull() || editor_->isDiscarded()) editor_ = new frmButton(this);
    QPointer<frmButton> dialog = editor_;
    if (const Shape* swatch = shUser(n)) dialog->shButtonColor->setFillColor(swatch->fillColor());
    if (const Label* label = lblYourAudio(n)) {
        dialog->txtCaption->setText(label->caption());
        dialog->txtFilename->setText(userSoundPath(n));
    }

    // Modal over the main window; its timer and the players' ends go on being handled.
    dialog->exec();

    // A discarded dialog reads as freshly loaded: its tag is empty and nothing applies.
    if (dialog.isNull() || dialog->isDiscarded()) {
        if (!dialog.isNull()) dialog->deleteLater();
        editor_.clear();
        return;
    }
    if (!dialog->confirmed()) return;

    // Confirmed: the file, the caption and the colour go to the button, exactly as they stand.
    setUserSoundPath(n, dialog->txtFilename->text());
    if (Label* target = lblYourAudio(n)) target->setCaption(dialog->txtCaption->text());
    if (Shape* swatch = shUser(n)) swatch->setFillColor(dialog->shButtonColor->fillColor());

    // What the operator confirmed is stored at once, so that a crash, a kill or a power cut before
    // the close loses none of it. The close saves again.
    SavePresets();

    // The button may name a new sound: let the player read it ahead of its first press.
    AudioPlayer::Preload(buttonSoundPaths());
}

}  // namespace selvio
