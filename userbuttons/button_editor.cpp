// Placeholder until the editor lands.
#include "userbuttons/button_editor.h"

#include "app/main_window.h"

namespace selvio {
frmButton::frmButton(QWidget* owner) : QDialog(owner) {}
void frmStudio::GetButton(std::int16_t) {}
}  // namespace selvio
