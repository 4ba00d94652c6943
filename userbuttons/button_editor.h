#pragma once
// frmButton: the dialog in which the operator sets a user button's caption, colour and sound file.

#include <QDialog>

namespace selvio {

class frmButton : public QDialog {
    Q_OBJECT
public:
    explicit frmButton(QWidget* owner);
};

}  // namespace selvio
