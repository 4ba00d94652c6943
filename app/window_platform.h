#pragma once
// The window system the windows are drawn through, chosen so that every window gets the frame it
// is built for: a fixed frame with a close box and no minimise or maximise box.
//
// On X11 the desktop's window manager draws the frame from the hints each window gives (its
// buttons, its fixed size). Wayland has no way to ask for no minimise box, and a desktop that
// draws no frames for its clients (GNOME) leaves the frame to Qt, whose own decoration shows a
// minimise and a maximise button on every window whatever it asks for. So in a Wayland session
// that runs XWayland the windows go through it, framed by the desktop as on X11; without
// XWayland, or when the user names a platform (QT_QPA_PLATFORM), the choice is left to Qt.

#include <QByteArray>
#include <QProcessEnvironment>

namespace selvio {

// The platform the windows are to use in that environment ("xcb"), or empty to leave Qt's own
// choice.
QByteArray framedPlatform(const QProcessEnvironment& environment);

// Before the application is made: sets QT_QPA_PLATFORM to framedPlatform(), if any.
void chooseFramedPlatform();

}  // namespace selvio
