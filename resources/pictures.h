#pragma once
// The program's pictures, icons and cursor, painted by the program itself so that they are drawn
// for the screen they are shown on (sharp at any device pixel ratio).

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace selvio::pictures {

// The cart wall, at the size of the main window's background picture (design.h). Title, date line
// and credits, the "ABOUT" button at the top right, the fourteen stock buttons under their
// hot-spots, the station's logo, a plain strip for the user buttons.
QPixmap mainPicture(qreal devicePixelRatio = 1.0);
// The About window's picture; the maker's block lies under its link's hot-spot (design.h).
QPixmap aboutPicture(qreal devicePixelRatio = 1.0);
// The editor's background (design.h): pale, the product logo top-left.
QPixmap editorPicture(qreal devicePixelRatio = 1.0);

// The product emblem at every size of the installed theme icons; the same emblem at the sizes a
// window carries, for the main window; the dialogs' icon. Each is painted at the sizes its
// definition lists.
QIcon productIcon();
QIcon windowIcon();
QIcon dialogIcon();
// A white hand with the index finger up, 32 x 32, hot spot at the fingertip (12, 1).
QCursor handCursor();

// The short Greek caption painted on stock button i (0..13); names the sound of i.kfa.
QString stockCaption(int index);

}  // namespace selvio::pictures
