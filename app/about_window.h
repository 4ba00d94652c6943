#pragma once
// frmAbout: the About window, loaded afresh at every opening.

#include <QDialog>

namespace selvio {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner);
};

}  // namespace selvio
