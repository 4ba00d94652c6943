// Placeholder until the settings store lands.
#include "app/main_window.h"

namespace selvio {
void frmStudio::RefreshPresets() {}
void frmStudio::SavePresets() {}
}  // namespace selvio
