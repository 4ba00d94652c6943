// The About window and the two website links.
#include "app/about_window.h"

#include "app/main_window.h"
#include "app/websites.h"
#include "resources/pictures.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>

namespace selvio {

namespace {
const QString kCaption = QStringLiteral("About ΣέλβιοPlayer");
const QString kMakerLinkName = QStringLiteral("Ο ιστότοπος του κατασκευαστή");
}  // namespace

// The address goes to the desktop as a URL, never through a shell or a command line built from
// text, so nothing in it can be run. An address that does not parse, or a desktop without a
// browser, opens nothing and shows nothing: the result is dropped on purpose.
void openWebsite(const QString& url) {
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid()) return;
    QDesktopServices::openUrl(address);
}

frmAbout::frmAbout(QWidget* owner)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      owner_(owner) {
    // Modal over every window of the program, as an owned dialog would be over its owner.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(kCaption);
    setWindowIcon(pictures::dialogIcon());
    setFixedSize(kClientWidth, kClientHeight);
    setGround(*this, Qt::white);

    Image1 = new Picture(this);
    Image1->setTwipsGeometry(design::kAboutPicture);
    Image1->setPicture(&pictures::aboutPicture);

    imgMernakLink = new HotSpot(this);
    imgMernakLink->setTwipsGeometry(design::kMakerLink);
    imgMernakLink->setCursor(pictures::handCursor());
    imgMernakLink->setAccessibleName(kMakerLinkName);
    imgMernakLink->setAccessibleDescription(websites::kMaker);

    cmdOK = new CommandButton(this);
    cmdOK->setTwipsGeometry(2670, 3750, 975, 405);
    cmdOK->setText(QStringLiteral("OK"));
    // The only element that takes the focus; Enter presses it.
    cmdOK->setFocusPolicy(Qt::StrongFocus);
    cmdOK->setDefault(true);
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(imgMernakLink, &HotSpotWidget::clicked, this, &frmAbout::imgMernakLink_Click);
}

// Only OK and the close box close the window: Esc, which a dialog would take as Cancel, does not.
void frmAbout::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmAbout::OpenWebsite(const QString& url) { openWebsite(url); }

void frmAbout::cmdOK_Click() { close(); }

void frmAbout::imgMernakLink_Click() { OpenWebsite(websites::kMaker); }

void frmAbout::showEvent(QShowEvent* event) {
    if (!owner_.isNull()) centreFrameOver(*this, *owner_->window());
    QDialog::showEvent(event);
}

void frmStudio::OpenWebsite(const QString& url) { openWebsite(url); }

// Each opening loads the window afresh and unloads it when it closes (OK or the close box).
// exec() keeps the main window from input while sounds, the poll timer and end-of-playback
// handling go on in the nested event loop.
void frmStudio::imgAbout_Click() {
    auto* about = new frmAbout(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->exec();
}

void frmStudio::imgSelviolink_Click() { OpenWebsite(websites::kStation); }

}  // namespace selvio
