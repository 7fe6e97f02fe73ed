#include "app/browser/DevToolsConversation.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cstring>
#include <optional>

#include "platform/debug/DebugTrace.h"
#include "platform/http/HttpTransfer.h"
#include "platform/process/DetachedStart.h"
#include "platform/vcl/SysUtils.h"

namespace {

constexpr const char* kEndpoint = "http://127.0.0.1:9222";
constexpr const char* kDevToolsArgument = "--remote-debugging-port=9222";
constexpr const char* kTopic = "WWW_GetWindowInfo";
constexpr const char* kWindowInfoItem = "0xFFFFFFFF";
constexpr std::size_t kMaxAnswerBytes = 1 << 20;
// As long as a poll of the page may wait.
constexpr long kConnectTimeoutMs = 10000;

// The body of a 200 answer, cut off (and the transfer stopped) beyond kMaxAnswerBytes.
class TBoundedAnswer : public platform::HttpReceiver {
public:
    void OnResponse(const platform::HttpResponseHead& head) override { status = head.Status(); }
    void OnBody(const char* data, std::size_t size) override {
        if (body.size() + size > kMaxAnswerBytes) {
            tooLarge = true;
            stop = true;
            return;
        }
        body.append(data, size);
    }

    int status = 0;
    std::string body;
    bool tooLarge = false;
    std::atomic<bool> stop{false};
};

struct TEndpointAnswer {
    bool listening = true;  // something answered, or at least did not refuse the connection
    std::optional<QJsonDocument> json;
};

TEndpointAnswer Get(const char* path, long timeoutMs) {
    platform::HttpRequestOptions options;
    options.url = std::string(kEndpoint) + path;
    options.followRedirects = false;
    options.noProxy = true;
    options.totalTimeoutMs = timeoutMs;
    TBoundedAnswer answer;
    platform::HttpTransfer transfer;
    const platform::HttpResult result = transfer.Perform(options, answer, &answer.stop);
    TEndpointAnswer endpoint;
    endpoint.listening = result.outcome != platform::HttpOutcome::NoResponse || result.timedOut;
    if (result.outcome != platform::HttpOutcome::Completed || answer.status != 200 || answer.tooLarge) {
        platform::DebugTrace(std::string("DevTools ") + path + ": no usable answer (" + result.errorText + ", status " +
                             std::to_string(answer.status) + (answer.tooLarge ? ", too large)" : ")"));
        return endpoint;
    }
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(answer.body), &error);
    if (error.error != QJsonParseError::NoError) {
        platform::DebugTrace(std::string("DevTools ") + path + ": " + error.errorString().toStdString());
        return endpoint;
    }
    endpoint.json = std::move(document);
    return endpoint;
}

bool NamesEndpoint(const AnsiString& service) {
    return !service.IsEmpty() && !SameText(service, "IExplore") && !SameText(service, "Sleipnir");
}

// A DDE item in double quotes, with quotes doubled inside.
std::string Quoted(const QString& text) {
    std::string quoted = "\"";
    for (const char c : text.toStdString()) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

// `"<address>","<title>"` of the first page of a target list; "" when it has none.
std::string FirstPage(const QJsonDocument& list) {
    if (!list.isArray()) return {};
    for (const auto& entry : list.array()) {
        const QJsonObject target = entry.toObject();
        if (target.value("type").toString() != "page") continue;
        const QString url = target.value("url").toString();
        if (url.isEmpty()) return {};
        return Quoted(url) + "," + Quoted(target.value("title").toString());
    }
    return {};
}

}  // namespace

bool TDevToolsConversation::SetLink(const AnsiString& Service, const AnsiString& Topic) {
    CloseLink();
    if (Connect(Service, Topic)) return true;
    if (!StartDevToolsBrowser(ServiceApplication)) return false;
    return Connect(Service, Topic);
}

bool TDevToolsConversation::Connect(const AnsiString& Service, const AnsiString& Topic) {
    if (!NamesEndpoint(Service) || !SameText(Topic, kTopic)) return false;
    const TEndpointAnswer version = Get("/json/version", kConnectTimeoutMs);
    open_ = version.json && version.json->isObject();
    return open_;
}

AnsiString TDevToolsConversation::RequestData(const AnsiString& Item, int TimeoutMs) {
    if (!open_ || !SameText(Item, kWindowInfoItem)) return {};
    const TEndpointAnswer list = Get("/json/list", TimeoutMs);
    if (!list.listening) {
        CloseLink();
        return {};
    }
    return list.json ? AnsiString(FirstPage(*list.json)) : AnsiString();
}

bool StartDevToolsBrowser(const std::string& Program) {
    if (Program.empty()) return false;
    const int error = platform::StartDetached(Program, {Program, kDevToolsArgument}, "");
    if (error != 0) platform::DebugTrace("the browser " + Program + " could not be started: " + std::strerror(error));
    return error == 0;
}
