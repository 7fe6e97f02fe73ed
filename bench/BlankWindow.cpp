// A blank Qt 6 window that carries the program's web browser: the peer of the main program's
// start. The browser is the program's own TKxWebBrowser, with the program's profile owner held
// around the window as the program's main holds it, so the engine is linked, set up and made as
// in the program: its view and its processes at the first page, which neither start loads. It runs
// on until it is ended, as the program does; the benchmark sees its first paint through the mark it
// preloads (bench/StartCpuMark.cpp).
#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "app/ui/browser/BrowserProfile.h"
#include "app/ui/browser/KxWebBrowser.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const TBrowserProfile browserProfile;  // outlives the window, as in the program
    QWidget window;
    window.setWindowTitle("blank");
    window.resize(737, 449);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TKxWebBrowser(&window));
    window.show();
    return application.exec();
}
