// devtools_browser <port> <address> [<proxy>]
//
// The outside browser of the browser link's tests: the engine's view showing one page, with the
// engine's DevTools endpoint on 127.0.0.1:<port> (QTWEBENGINE_REMOTE_DEBUGGING), which serves
// /json/version and /json/list as Chromium-based browsers do. Its pages come through <proxy>
// ("http://127.0.0.1:<port>") when one is given. It runs offscreen unless QT_QPA_PLATFORM names
// another platform, as the super-user without the engine's sandbox, and until it is killed.
#include <unistd.h>
#include <cstdio>

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: devtools_browser <port> <address> [<proxy>]\n");
        return 2;
    }
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray("127.0.0.1:") + argv[1]);
    QByteArray flags = "--disable-gpu --disable-background-networking";
    if (argc == 4) flags += QByteArray(" --proxy-server=") + argv[3];
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    QWebEngineView view;
    view.resize(800, 600);
    view.load(QUrl(QString::fromLocal8Bit(argv[2])));
    view.show();
    return application.exec();
}
