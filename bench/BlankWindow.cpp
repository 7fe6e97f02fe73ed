// A blank Qt 6 widget program that shows one window: the peer of the main program's start. Once
// the window is shown and the event loop runs, it says "shown" on its standard output and ends.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("blank");
    window.resize(737, 449);
    window.show();
    QTimer::singleShot(0, &application, [&application] {
        std::puts("shown");
        std::fflush(stdout);
        application.quit();
    });
    return application.exec();
}
