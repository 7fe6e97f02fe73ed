// devtools_browser [--user-data-dir=<folder>] --remote-debugging-port=<port> [--proxy-server=<proxy>]
//                  <address>
//
// The outside browser of the browser link's tests, taking a Chromium-based browser's arguments
// (the last of an option counts): the engine's view showing one page, with the engine's DevTools
// endpoint on 127.0.0.1:<port> (QTWEBENGINE_REMOTE_DEBUGGING), which serves /json/version and
// /json/list as those browsers do. Port 0 lets it choose a free port. With a folder, it writes
// the port, as they do, as the first line of <folder>/DevToolsActivePort once it serves and shows
// its page. Its pages come through <proxy>
// ("http://127.0.0.1:<port>") when one is given. It runs offscreen unless QT_QPA_PLATFORM names
// another platform, as the super-user without the engine's sandbox, and until it is killed.
#include <unistd.h>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QFile>
#include <QUrl>
#include <QWebEngineView>

#include "tests/support/FreeLoopbackPort.h"

namespace {

// The value of `--name=value` in `argument`, when it is that option.
bool Option(const std::string& argument, const std::string& name, std::string& value) {
    const std::string prefix = "--" + name + "=";
    if (argument.rfind(prefix, 0) != 0) return false;
    value = argument.substr(prefix.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string profile, port, proxy, address;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!Option(argument, "user-data-dir", profile) && !Option(argument, "remote-debugging-port", port) &&
            !Option(argument, "proxy-server", proxy)) {
            address = argument;
        }
    }
    if (port.empty() || address.empty() || (port == "0" && profile.empty())) {
        std::fprintf(stderr,
                     "usage: devtools_browser [--user-data-dir=<folder>] --remote-debugging-port=<port> "
                     "[--proxy-server=<proxy>] <address>\n");
        return 2;
    }
    if (port == "0") port = std::to_string(FreeLoopbackPort());
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray("127.0.0.1:") + port.c_str());
    QByteArray flags = "--disable-gpu --disable-background-networking";
    if (!proxy.empty()) flags += QByteArray(" --proxy-server=") + proxy.c_str();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    QWebEngineView view;
    if (!profile.empty()) {
        QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) {
            QFile file(QString::fromStdString(profile + "/DevToolsActivePort"));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(port.c_str()) + "\n/devtools/browser/stand-in\n");
        });
    }
    view.resize(800, 600);
    view.load(QUrl(QString::fromStdString(address)));
    view.show();
    return application.exec();
}
