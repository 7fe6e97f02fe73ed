#pragma once

#include <QApplication>

namespace platform {

// The QApplication of the GUI programs and tests. Its notify is the last net under every event:
// what a handler lets escape goes to HandleEventException instead of through Qt's frames. It
// also counts the paint events in progress.
class QtApplication : public QApplication {
public:
    QtApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform
