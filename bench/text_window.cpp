// The empty window of the player's size with one line of text: the least a Qt window that shows
// any text costs to start, reading its fonts included. Start-up is compared with it too.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(830, 453);
    auto* line = new QLabel(QStringLiteral("Έκδοση 1.1"), &window);
    line->adjustSize();
    window.show();
    return QApplication::exec();
}
