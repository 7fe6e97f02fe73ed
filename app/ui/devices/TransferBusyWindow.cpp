#include "app/ui/devices/TransferBusyWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/foundation/FileUtilsW.h"
#include "app/ui/RunShellFileOperation.h"
#include "platform/vcl/Application.h"

TTransferBusyWindow::TTransferBusyWindow(QWidget* owner, const QString& text)
    : QWidget(owner ? owner->window() : nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("TransferBusyWindow");
    setWindowTitle(QString::fromStdString(Application->Title));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setObjectName("lblBusy");
    layout->addWidget(label);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);  // no measure of the whole: the bar only shows that it runs
    bar->setTextVisible(false);
    layout->addWidget(bar);
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

int TTransferBusyWindow::RunFileOperation(QWidget* owner, const std::vector<std::string>& sources,
                                          const std::string& destination, unsigned operation, unsigned flags) {
    auto* window = new TTransferBusyWindow(
        owner,
        QString::fromUtf8(operation == FO_MOVE ? "ファイルを移動しています..." : "ファイルをコピーしています..."));
    window->show();
    // Closed however the operation ends.
    struct Closer {
        TTransferBusyWindow* window;
        ~Closer() {
            window->done_ = true;
            window->close();
        }
    } closer{window};
    const int result = RunShellFileOperation(owner, sources, destination, operation, flags);
    // The clicks and keys of meanwhile waited in the queue; they meet the modal window now and
    // are dropped, rather than reaching the manager once it is gone.
    QCoreApplication::processEvents();
    return result;
}

void TTransferBusyWindow::closeEvent(QCloseEvent* event) {
    if (done_) {
        event->accept();
    } else {
        event->ignore();
    }
}
