#include "platform/gui/QtWindowChannel.h"

#include <QSocketNotifier>
#include <map>

#include "platform/ipc/WindowChannelServer.h"

namespace platform {
namespace {

struct Connection {
    std::unique_ptr<WindowChannelConnection> link;
    std::unique_ptr<QSocketNotifier> notifier;
    bool busy = false;  // a frame of it is being handled
};

// A notifier whose signal is on the stack goes on the next turn of the loop.
void DropServedNotifier(std::unique_ptr<QSocketNotifier>& notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

}  // namespace

struct QtWindowChannel::State : std::enable_shared_from_this<State> {
    Handlers handlers;
    std::unique_ptr<WindowChannelServer> server;
    std::unique_ptr<QSocketNotifier> serverNotifier;
    std::map<Connection*, std::shared_ptr<Connection>> connections;
    bool stopped = false;

    void AcceptWaiting() {
        while (auto link = server->Accept()) {
            auto connection = std::make_shared<Connection>();
            connection->notifier = std::make_unique<QSocketNotifier>(link->Descriptor(), QSocketNotifier::Read);
            connection->link = std::move(link);
            QObject::connect(connection->notifier.get(), &QSocketNotifier::activated,
                             [weak = weak_from_this(), raw = connection.get()] {
                                 if (const auto state = weak.lock()) state->Serve(raw);
                             });
            connections.emplace(connection.get(), std::move(connection));
        }
    }

    void Serve(Connection* raw) {
        const auto found = connections.find(raw);
        if (found == connections.end() || found->second->busy) return;
        const std::shared_ptr<State> keep = shared_from_this();
        const std::shared_ptr<Connection> connection = found->second;
        connection->busy = true;
        connection->notifier->setEnabled(false);
        bool open = true;
        while (open && !stopped) {
            WindowMessage message;
            switch (connection->link->Read(message)) {
            case WindowChannelConnection::ReadResult::Message: Handle(*connection, message); break;
            case WindowChannelConnection::ReadResult::Pending:
                connection->busy = false;
                connection->notifier->setEnabled(true);
                return;
            case WindowChannelConnection::ReadResult::Closed: open = false; break;
            }
        }
        connection->busy = false;
        DropServedNotifier(connection->notifier);
        connections.erase(raw);
    }

    void Handle(Connection& connection, const WindowMessage& message) {
        switch (message.type) {
        case WindowMessage::Type::Posted:
            if (handlers.posted) handlers.posted(message.name);
            break;
        case WindowMessage::Type::CopyData:
            connection.link->Reply(handlers.copyData ? handlers.copyData(message.kind, message.data) : 0);
            break;
        case WindowMessage::Type::Activate:
            if (handlers.activate) handlers.activate();
            break;
        }
    }

    void Stop() {
        stopped = true;
        serverNotifier.reset();
        server.reset();
        // A connection being served ends when its handler returns.
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->second->busy) {
                ++it;
            } else {
                it = connections.erase(it);
            }
        }
    }
};

std::unique_ptr<QtWindowChannel> QtWindowChannel::Listen(const std::string& className, const std::string& caption,
                                                         Handlers handlers) {
    auto server = WindowChannelServer::Listen(className, caption);
    if (!server) return nullptr;
    auto state = std::make_shared<State>();
    state->handlers = std::move(handlers);
    state->serverNotifier = std::make_unique<QSocketNotifier>(server->Descriptor(), QSocketNotifier::Read);
    state->server = std::move(server);
    QObject::connect(state->serverNotifier.get(), &QSocketNotifier::activated,
                     [raw = state.get()] { raw->AcceptWaiting(); });
    return std::unique_ptr<QtWindowChannel>(new QtWindowChannel(std::move(state)));
}

QtWindowChannel::~QtWindowChannel() { state_->Stop(); }

}  // namespace platform
