/*
 * Takes connections from a listening socket and turns their frames into handler calls, driven by
 * socket notifiers and a timer on the Qt event loop. The listener's notifier leads to
 * AcceptWaiting and a connection's own to Serve, which reads until nothing is waiting and gives
 * messages to Handle. They share one State, held by shared_ptr because a handler may destroy the
 * channel while Serve is still on the stack. The busy flag keeps a nested event loop from reading
 * or erasing a connection that is being served.
 */
#include "platform/gui/QtWindowChannel.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/debug/DebugTrace.h"
#include "platform/ipc/WindowChannelServer.h"
#include "platform/time/Clock.h"

namespace platform {
namespace {

// A program of the same user may open any number of connections; beyond this many the oldest idle
// one goes, so they can never use up the program's descriptors.
constexpr std::size_t kMaxConnections = 32;
// A connection that sent part of a frame and then nothing for this long is closed.
constexpr std::uint32_t kStallMilliseconds = 10000;
constexpr int kStallCheckMilliseconds = 1000;
// While no connection can be taken (no descriptor left) the listener rests this long, instead of
// waking the loop again and again for the connection that waits.
constexpr int kAcceptBackOffMilliseconds = 1000;

struct Connection {
    std::unique_ptr<WindowChannelConnection> link;
    // Declared after link and therefore destroyed before it: the notifier is gone before the
    // connection whose descriptor it watches.
    std::unique_ptr<QSocketNotifier> notifier;
    bool busy = false;           // a frame of it is being handled
    std::uint64_t order = 0;     // of acceptance
    std::uint32_t lastRead = 0;  // tick count of the last read that found it waiting
};

// A notifier whose signal is on the stack goes on the next turn of the loop.
void DropServedNotifier(std::unique_ptr<QSocketNotifier>& notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

std::uint32_t Now() { return GetClock().TickCount(); }

}  // namespace

struct QtWindowChannel::State : std::enable_shared_from_this<State> {
    Handlers handlers;
    std::unique_ptr<WindowChannelServer> server;
    std::unique_ptr<QSocketNotifier> serverNotifier;
    std::unique_ptr<QTimer> stallCheck;
    // Keyed by the pointer the notifier's lambda holds, so that Serve can look up whether the
    // connection is still kept.
    std::map<Connection*, std::shared_ptr<Connection>> connections;
    std::uint64_t accepted = 0;
    bool stopped = false;

    void AcceptWaiting() {
        for (;;) {
            auto link = server->Accept();
            if (!link) {
                if (errno != EAGAIN && errno != EWOULDBLOCK) BackOff(errno);
                return;
            }
            if (connections.size() >= kMaxConnections && !DropOldestIdle()) continue;  // all busy: it goes
            auto connection = std::make_shared<Connection>();
            // The descriptor has to be read before the link is moved into the connection.
            connection->notifier = std::make_unique<QSocketNotifier>(link->Descriptor(), QSocketNotifier::Read);
            connection->link = std::move(link);
            connection->order = ++accepted;
            connection->lastRead = Now();
            // The lambda holds State weakly, because State itself owns the connection and with it
            // this notifier; a shared pointer would make a cycle.
            QObject::connect(connection->notifier.get(), &QSocketNotifier::activated,
                             [weak = weak_from_this(), raw = connection.get()] {
                                 if (const auto state = weak.lock()) state->Serve(raw);
                             });
            connections.emplace(connection.get(), std::move(connection));
        }
    }

    void BackOff(int error) {
        DebugTrace(std::string("the window channel cannot take a connection (") + std::strerror(error) +
                   "); it tries again in a moment");
        serverNotifier->setEnabled(false);
        // The notifier is the timer's context object: when Stop destroys it during the rest, the
        // lambda is not run.
        QTimer::singleShot(kAcceptBackOffMilliseconds, serverNotifier.get(),
                           [notifier = serverNotifier.get()] { notifier->setEnabled(true); });
    }

    // Picks the idle connection with the smallest acceptance number. Returns false when every one
    // is busy, and the caller then lets the new connection go.
    bool DropOldestIdle() {
        auto oldest = connections.end();
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            if (!it->second->busy && (oldest == connections.end() || it->second->order < oldest->second->order))
                oldest = it;
        }
        if (oldest == connections.end()) return false;
        connections.erase(oldest);
        return true;
    }

    void Serve(Connection* raw) {
        const auto found = connections.find(raw);
        if (found == connections.end() || found->second->busy) return;
        // These two references keep State and the connection alive to the end of the call, even if
        // a handler destroys the channel.
        const std::shared_ptr<State> keep = shared_from_this();
        const std::shared_ptr<Connection> connection = found->second;
        connection->busy = true;
        // Off while frames are handled: unread data would otherwise wake a handler's modal loop
        // again and again, each time to be turned away by the busy test.
        connection->notifier->setEnabled(false);
        bool open = true;
        while (open && !stopped) {
            WindowMessage message;
            switch (connection->link->Read(message)) {
            case WindowChannelConnection::ReadResult::Message: Handle(*connection, message); break;
            case WindowChannelConnection::ReadResult::Pending:
                // No handler has run since the loop tested stopped, so stallCheck, which Stop
                // resets, is still there.
                connection->busy = false;
                connection->notifier->setEnabled(true);
                connection->lastRead = Now();
                if (connection->link->MidFrame() && !stallCheck->isActive()) stallCheck->start();
                return;
            case WindowChannelConnection::ReadResult::Closed: open = false; break;
            }
        }
        // Reached when the peer closed or Stop was called from a handler. The notifier's signal is
        // still on the stack, so it is taken out for later deletion before the connection goes.
        connection->busy = false;
        DropServedNotifier(connection->notifier);
        connections.erase(raw);
    }

    // Closes connections stuck within a frame. The timer stops when none is left waiting, and
    // Serve starts it again at the next partial frame.
    void CloseStalled() {
        bool waiting = false;
        for (auto it = connections.begin(); it != connections.end();) {
            const Connection& connection = *it->second;
            if (connection.busy || !connection.link->MidFrame()) {
                ++it;
            } else if (Now() - connection.lastRead >= kStallMilliseconds) {
                it = connections.erase(it);
            } else {
                waiting = true;
                ++it;
            }
        }
        if (!waiting) stallCheck->stop();
    }

    void Handle(Connection& connection, const WindowMessage& message) {
        switch (message.type) {
        case WindowMessage::Type::Posted:
            if (handlers.posted) handlers.posted(message.name);
            break;
        case WindowMessage::Type::CopyData:
            // The sender waits for an answer, so it gets 0 when no handler is set.
            connection.link->Reply(handlers.copyData ? handlers.copyData(message.kind, message.data) : 0);
            break;
        case WindowMessage::Type::Activate:
            if (handlers.activate) handlers.activate();
            break;
        }
    }

    void Stop() {
        stopped = true;
        stallCheck.reset();
        // The notifier goes before the server whose descriptor it watches.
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
    // A raw pointer is enough here and for the timer, since State owns both and Stop destroys
    // them.
    QObject::connect(state->serverNotifier.get(), &QSocketNotifier::activated,
                     [raw = state.get()] { raw->AcceptWaiting(); });
    state->stallCheck = std::make_unique<QTimer>();
    state->stallCheck->setInterval(kStallCheckMilliseconds);
    QObject::connect(state->stallCheck.get(), &QTimer::timeout, [raw = state.get()] { raw->CloseStalled(); });
    return std::unique_ptr<QtWindowChannel>(new QtWindowChannel(std::move(state)));
}

QtWindowChannel::~QtWindowChannel() { state_->Stop(); }

}  // namespace platform
