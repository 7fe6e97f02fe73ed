/*
 * Runs the comment connection as a chain of asynchronous handlers on one I/O context: resolve,
 * connect, request, then a read loop, each step starting the next. In an archive the loop ends
 * with each block, and logTimer_ leads back to Start, while when_ and lastRes_ carry the position
 * from one connection to the next. Errors are thrown out of the handlers and leave through the
 * context's run call. The handlers capture a bare this, so the client has to outlive those still
 * pending.
 */
#include "recorder/nico/CommentClient.h"

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include "common/SiteHosts.h"
#include "platform/http/CookieStore.h"
#include "platform/text/Number.h"
#include "recorder/inet/ConnectInTurn.h"
#include "recorder/inet/HostResolver.h"
#include "recorder/log/DebugTrace.h"
#include "recorder/nico/CommentMessages.h"

namespace nico {
namespace {

constexpr std::int32_t kLastComments = -1000;
constexpr std::int64_t kFirstBlockOffset = 120;  // seconds after the start
constexpr std::int64_t kBlockSeconds = 60;

void Raise(const boost::system::error_code& error, const char* operation = "") {
    throw boost::system::system_error(error, operation);
}

}  // namespace

CommentClient::CommentClient(const PlayerStatus& status, boost::asio::io_context& io,
                             const std::string& commentFilePath)
    : io_(io),
      socket_(io),
      resolver_(io),
      timeoutTimer_(io),
      logTimer_(io),
      retryTimer_(io),
      http_(io),
      isArchive_(status.IsArchive),
      playerStatus_(status),
      commentFilePath_(commentFilePath) {
    // Posted rather than called, so the owner can set the logger and command handler before the
    // context runs it.
    boost::asio::post(io_, [this] { Start(); });
}

CommentClient::~CommentClient() = default;

void CommentClient::SetLogger(const std::shared_ptr<ILogger>& logger) { logger_ = logger; }

void CommentClient::SetCommandHandler(CommandHandler handler) { commandHandler_ = std::move(handler); }

void CommentClient::Start() {
    if (shuttingDown_) return;
    WriteLog(logger_, L"コメントサーバーに接続します。");
    WriteLog(logger_, "サーバー: %s:%s", playerStatus_.CommentServerAddress, playerStatus_.CommentServerPort);
    Connect();
}

void CommentClient::Connect() {
    DebugTrace("[COMMENT] Connecting...");
    AsyncResolveHost(resolver_, playerStatus_.CommentServerAddress, playerStatus_.CommentServerPort,
                     [this](const boost::system::error_code& error, Addresses addresses) {
                         OnResolve(error, std::move(addresses));
                     });
}

void CommentClient::OnResolve(const boost::system::error_code& error, Addresses addresses) {
    if (shuttingDown_) return;
    // An empty list is a failure even without an error code; host_not_found then stands in for it.
    if (addresses.empty()) Raise(error ? error : boost::asio::error::host_not_found);
    AsyncConnectInTurn(socket_, std::move(addresses),
                       [this](const boost::system::error_code& error) { OnConnect(error); });
}

void CommentClient::OnConnect(const boost::system::error_code& error) {
    if (shuttingDown_) return;
    if (error) Raise(error);
    OnConnected();
}

void CommentClient::OnConnected() {
    // Only the run counter is reset. The failure times stay, so connections that succeed but soon
    // break are still stopped by the time window.
    limiter_.Count = 0;
    // Reconnections and later blocks go on in the file that is already open.
    if (!commentFile_.IsOpen() && !commentFile_.Open(commentFilePath_)) {
        throw std::runtime_error("Could not create comment file.");
    }
    if (isArchive_) {
        // The position is set only once. A reconnection after a failed read keeps when_ and so
        // asks for the same block time again.
        if (firstConnect_) {
            firstConnect_ = false;
            when_ = playerStatus_.StartTime + kFirstBlockOffset;
            lastRes_ = kLastComments;
        }
        GetWaybackKey();
    } else {
        SendRequest(MakeThreadRequest(kLastComments));
    }
    // In an archive the read is already pending while the key is being fetched, so the timeout
    // covers that wait too.
    StartRead();
    if (isArchive_) ArmTimeout();
}

void CommentClient::GetWaybackKey() {
    // The cookie is looked up once and reused, while the key is fetched anew for each archive
    // connection.
    if (cookieText_.empty()) {
        const auto cookie =
            platform::FindRequestCookie(std::string("http://") + sitehosts::kNicoVideoHost + "/", "user_session");
        if (!cookie) throw std::runtime_error("Could not get session cookie.");
        cookieText_ = *cookie;
    }
    http_.Get(std::string("http://") + sitehosts::kNicoLiveApiHost +
                  "/api/getwaybackkey?thread=" + playerStatus_.CommentThread,
              "Cookie: " + cookieText_ + ";", [this] { OnWaybackKey(); });
}

void CommentClient::OnWaybackKey() {
    const std::optional<std::string> key = ParseWaybackKey(http_.Body());
    if (!key) throw std::runtime_error("Invalid WaybackKey result.");
    waybackKey_ = *key;
    // After a last_res of 250 the next request starts at 251; the initial -1000 passes unchanged.
    SendRequest(MakeThreadRequest(lastRes_ > 0 ? lastRes_ + 1 : lastRes_));
}

std::string CommentClient::MakeThreadRequest(std::int32_t start) const {
    std::string request;
    if (isArchive_) {
        request = platform::Format(
            "<thread thread=\"%s\" res_from=\"%d\" version=\"20061206\" when=\"%I64d\" waybackkey=\"%s\" "
            "user_id=\"%s\"/>",
            playerStatus_.CommentThread, start, when_, waybackKey_, playerStatus_.UserId);
    } else {
        request = platform::Format("<thread thread=\"%s\" res_from=\"%d\" version=\"20061206\"/>",
                                   playerStatus_.CommentThread, start);
    }
    // The NUL ends the message on the wire. Being part of the string, it is counted in its size
    // and sent with it.
    request += '\0';
    return request;
}

void CommentClient::SendRequest(const std::string& request) {
    sendQueue_.push_back(request);
    // Only one write may run at a time, or the bytes of two requests could mix. A size of 1 means
    // none was running; otherwise OnWrite sends this request in its turn.
    if (sendQueue_.size() == 1) WriteFront();
}

void CommentClient::WriteFront() {
    DebugTrace("[COMMENT] Request: %s", sendQueue_.front());
    boost::asio::async_write(socket_, boost::asio::buffer(sendQueue_.front()),
                             [this](const boost::system::error_code& error, std::size_t) { OnWrite(error); });
}

void CommentClient::OnWrite(const boost::system::error_code& error) {
    if (error) {
        if (shuttingDown_) return;
        Raise(error);
    }
    // The write uses the queued string's own memory, so the entry may go only once the write has
    // completed.
    sendQueue_.pop_front();
    if (!sendQueue_.empty()) WriteFront();
}

void CommentClient::StartRead() {
    // Completes as soon as some bytes are there; waiting for a full buffer would hold comments
    // back.
    boost::asio::async_read(socket_, receiveBuffer_, boost::asio::transfer_at_least(1),
                            [this](const boost::system::error_code& error, std::size_t) { OnRead(error); });
}

void CommentClient::OnRead(const boost::system::error_code& error) {
    if (shuttingDown_) return;
    if (error) {
        // A timeout arrives here as well: OnTimeout closes the socket, the pending read ends with
        // an error, and that counts as a failure and leads to the reconnection.
        if (!limiter_.Allow()) Raise(error);
        Retry();
        return;
    }
    const auto data = receiveBuffer_.data();
    // TCP keeps no message borders, so text is gathered across reads and a message may arrive in
    // pieces.
    pendingText_.append(boost::asio::buffers_begin(data), boost::asio::buffers_end(data));
    receiveBuffer_.consume(receiveBuffer_.size());

    bool done = false;
    for (const std::string& message : TakeMessages(pendingText_)) OnReceive(message, done);
    if (shuttingDown_) return;  // a command ended the session meanwhile
    // No read is pending at this point, so closing causes no retry. The log timer brings the next
    // block.
    if (isArchive_ && done) {
        Close();
        return;
    }
    StartRead();
    if (isArchive_) ArmTimeout();
}

void CommentClient::OnReceive(const std::string& message, bool& done) {
    if (IsThreadElement(message)) {
        if (!isArchive_) return;
        if (const auto lastRes = FindAttributeNumber(message, "last_res")) {
            DebugTrace("[COMMENT] last_res no.%s", *lastRes);
            const auto number = platform::ParseNumber<std::int32_t>(*lastRes);
            if (!number) throw std::runtime_error("Invalid thread format.");
            lastRes_ = *number;
        } else {
            // A thread element without last_res announces an empty block; lastRes_ keeps its value
            // for the next request.
            done = true;
            DebugTrace("[COMMENT] No more logs found.");
        }
        DebugTrace("[COMMENT] Start log timer.");
        // The wait starts with the thread element, not at the end of the block, so it also runs
        // while the block's chats are still arriving.
        logTimer_.expires_after(logWait_);
        logTimer_.async_wait([this](const boost::system::error_code& timerError) { GetNextLog(timerError); });
        return;
    }
    const std::optional<std::string> text = ChatText(message);
    if (!text) return;
    // Written before the command handler is called, so a command that ends the session is still in
    // the file.
    commentFile_.WriteChat(message);
    if (!text->empty() && text->front() == '/' && commandHandler_) {
        const std::string premium = FindAttributeNumber(message, "premium").value_or("");
        const std::string date = FindAttributeNumber(message, "date").value_or("");
        DebugTrace("[COMMENT] Call CommandHandler. %s premium=%s date=%s", *text, premium, date);
        commandHandler_(*text, date, premium);
    }
    if (isArchive_) {
        const auto no = FindAttributeNumber(message, "no");
        if (!no) throw std::runtime_error("Invalid chat format.");
        DebugTrace("[COMMENT] res no.%s", *no);
        const auto number = platform::ParseNumber<std::int32_t>(*no);
        if (!number) throw std::runtime_error("Invalid chat format.");
        // With last_res 250, chat 250 ends the block. Messages already taken from the same read
        // are still handled, as OnRead looks at the flag after its loop.
        if (*number == lastRes_) done = true;
    }
}

void CommentClient::ArmTimeout() {
    // Setting a new expiry cancels the earlier wait, whose handler then returns on its error. The
    // limit thus applies to the silence since the last data, not to the whole block.
    timeoutTimer_.expires_after(receiveTimeout_);
    timeoutTimer_.async_wait([this](const boost::system::error_code& error) { OnTimeout(error); });
}

void CommentClient::OnTimeout(const boost::system::error_code& error) {
    if (error || shuttingDown_) return;
    DebugTrace("[COMMENT] Timeout.");
    WriteLog(logger_, L"コメントの受信中に接続がタイムアウトしました。");
    Close();
}

void CommentClient::GetNextLog(const boost::system::error_code& error) {
    if (error || shuttingDown_) return;
    // With a start time of 1000 the first block has when_ 1120, the next 1180.
    when_ += kBlockSeconds;
    DebugTrace("[COMMENT] GetNextLog() time=%I64d", when_);
    Start();
}

void CommentClient::Retry() {
    DebugTrace("[COMMENT] Retry. count=%d", limiter_.Count);
    Close();
    retryTimer_.expires_after(retryWait_);
    retryTimer_.async_wait([this](const boost::system::error_code& error) { OnRetryTimer(error); });
}

void CommentClient::OnRetryTimer(const boost::system::error_code& error) {
    if (error == boost::asio::error::operation_aborted || shuttingDown_) return;
    if (error) Raise(error);
    Start();
}

// Ends the current connection only. logTimer_ and retryTimer_ are left alone, because the next
// block or attempt depends on them.
void CommentClient::Close() {
    DebugTrace("[COMMENT] Close.");
    timeoutTimer_.cancel();
    CloseSocket();
}

void CommentClient::Shutdown() {
    timeoutTimer_.cancel();
    logTimer_.cancel();
    retryTimer_.cancel();
    DebugTrace("[COMMENT] Shutdown.");
    // Handlers aborted by the cancels and the close run later from the context. They find this
    // flag set and return instead of raising or reconnecting.
    shuttingDown_ = true;
    CloseSocket();
}

void CommentClient::CloseSocket() {
    boost::system::error_code error;
    // Closing a socket that is not open gives no error, so Close and Shutdown may follow one
    // another.
    socket_.close(error);
    if (error) Raise(error, "close");
}

}  // namespace nico
