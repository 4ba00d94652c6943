#pragma once
// frmAbout: the About window. It is loaded afresh at every opening and unloaded when it closes, so
// each opening starts from its design values and is centred over the main window again. It is a
// top-level window of its own (with its own taskbar entry), modal over the whole program.

#include "app/elements.h"

#include <QDialog>
#include <QPointer>

namespace selvio {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 250;
    static constexpr int kClientHeight = 283;

    // owner: the main window, over which the About window is centred; not its parent, so that the
    // window system gives the About window a taskbar entry of its own.
    explicit frmAbout(QWidget* owner);

    // Elements, from the bottom of the stacking order up.
    Picture* Image1 = nullptr;
    HotSpot* imgMernakLink = nullptr;
    CommandButton* cmdOK = nullptr;

    void OpenWebsite(const QString& url);

    // Handlers.
    void cmdOK_Click();
    void imgMernakLink_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> owner_;
};

// Hands an address to the desktop's default browser. Shared by both windows' OpenWebsite.
void openWebsite(const QString& url);

}  // namespace selvio
