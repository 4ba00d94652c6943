// An empty Qt window of the player's size: what start-up is compared against.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(830, 453);
    window.show();
    return QApplication::exec();
}
