// A plain Qt window of the player's size, what start-up is compared against: empty, or with
// --text one line of text in it (the least a window that shows any text costs to start, reading
// its fonts included).
#include "resources/design.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(selvio::design::toPixels(selvio::design::kClientWidth),
                        selvio::design::toPixels(selvio::design::kClientHeight));
    if (withText) (new QLabel(QStringLiteral("Έκδοση 1.1"), &window))->adjustSize();
    window.show();
    return QApplication::exec();
}
