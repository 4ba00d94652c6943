#pragma once
// frmButton: the dialog in which the operator sets a user button's caption, colour and sound file.
// frmStudio::GetButton fills it from the button, shows it modally and applies it after OK.

#include "app/elements.h"

#include <QDialog>
#include <QLineEdit>
#include <QString>

#include <cstdint>

namespace selvio {

using TextBox = Element<QLineEdit>;

// The common-dialog element: the system's colour picker and open-file picker, with the members
// the editor sets and reads. Both pickers are Qt's own (never the platform's native ones), so that
// they look the same everywhere and can be driven as ordinary modal widgets.
class CommonDialog : public QObject {
    Q_OBJECT
public:
    static constexpr std::int32_t cdlCCRGBInit = 1;  // Flags: Color is given and selected

    explicit CommonDialog(QWidget* owner);

    std::int32_t Flags = 0;
    std::int32_t Color = 0;
    QString DialogTitle;
    QString Filter;  // Qt name filter: "Description (*.a *.b)"
    QString FileName;

    // After a confirmed choice Color is the chosen colour; a cancelled picker leaves it.
    void ShowColor();
    // FileName becomes the chosen file's full path, or the empty text when the operator cancels.
    // The picker opens where the previous choice was made; the first time wherever Qt starts.
    void ShowOpen();

private:
    QWidget* owner_;
};

class frmButton : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 492;
    static constexpr int kClientHeight = 259;

    explicit frmButton(QWidget* owner);

    // "1" after OK, "2" after Cancel, empty when just loaded.
    const QString& tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }
    // Whether the tag says the operator confirmed with OK.
    bool confirmed() const;

    // True once the close box (or the window system's close command) has closed the dialog: it is
    // then discarded, and the next use loads a new one.
    bool isDiscarded() const { return discarded_; }

    // Elements, from the top of the stacking order down.
    CommandButton* cmdCancel = nullptr;
    CommandButton* cmdOK = nullptr;
    CommandButton* cmdFindColor = nullptr;
    TextBox* txtCaption = nullptr;
    CommandButton* cmdFindFile = nullptr;
    TextBox* txtFilename = nullptr;
    CommonDialog* CD1 = nullptr;
    Shape* shButtonColor = nullptr;
    Label* Label3 = nullptr;
    Label* Label2 = nullptr;
    Label* Label1 = nullptr;
    Picture* Image1 = nullptr;

    void cmdFindFile_Click();
    void cmdFindColor_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void createElements();

    QString tag_;
    bool discarded_ = false;
    bool placed_ = false;
};

}  // namespace selvio
