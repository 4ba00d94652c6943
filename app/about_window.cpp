// Placeholder until the About window lands.
#include "app/about_window.h"

#include "app/main_window.h"

namespace selvio {
frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {}
void frmStudio::OpenWebsite(const QString&) {}
void frmStudio::imgAbout_Click() {}
void frmStudio::imgSelviolink_Click() {}
}  // namespace selvio
