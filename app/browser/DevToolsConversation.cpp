#include "app/browser/DevToolsConversation.h"

#include <sys/stat.h>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "common/SettingsFolder.h"
#include "platform/debug/DebugTrace.h"
#include "platform/http/HttpTransfer.h"
#include "platform/process/DetachedStart.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/PathUtils.h"
#include "platform/vcl/SysUtils.h"

namespace {

// The port of a browser the user started for the link.
constexpr int kUsersPort = 9222;
// Where a Chromium-based browser writes the port it chose: its first line.
constexpr const char* kPortFile = "/DevToolsActivePort";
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
    bool timedOut = false;
    std::optional<QJsonDocument> json;
};

TEndpointAnswer Get(int port, const char* path, long timeoutMs) {
    platform::HttpRequestOptions options;
    options.url = "http://127.0.0.1:" + std::to_string(port) + path;
    options.followRedirects = false;
    options.noProxy = true;
    options.totalTimeoutMs = timeoutMs;
    TBoundedAnswer answer;
    platform::HttpTransfer transfer;
    const platform::HttpResult result = transfer.Perform(options, answer, &answer.stop);
    TEndpointAnswer endpoint;
    endpoint.listening = result.outcome != platform::HttpOutcome::NoResponse || result.timedOut;
    endpoint.timedOut = result.timedOut;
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

bool AnswersVersion(int port) {
    const TEndpointAnswer version = Get(port, "/json/version", kConnectTimeoutMs);
    return version.json && version.json->isObject();
}

std::string PortFile() {
    const std::string profile = DevToolsProfileFolder();
    return profile.empty() ? std::string() : profile + kPortFile;
}

// The port the started browser wrote, when its file holds one.
std::optional<int> StartedBrowserPort() {
    const std::string file = PortFile();
    if (file.empty()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    char text[8] = {};
    in.read(text, sizeof text - 1);
    int port = 0;
    std::size_t digits = 0;
    for (; digits < 6 && text[digits] >= '0' && text[digits] <= '9'; ++digits) port = port * 10 + (text[digits] - '0');
    const char end = text[digits];
    if (digits == 0 || (end != '\n' && end != '\r' && end != '\0') || port < 1 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace

std::string DevToolsProfileFolder() {
    const std::wstring settings = GetSettingsFolder().Text();
    return settings.empty() ? std::string() : platform::WideToUtf8(settings) + "LinkedBrowser";
}

bool TDevToolsConversation::SetLink(const AnsiString& Service, const AnsiString& Topic) {
    CloseLink();
    if (Connect(Service, Topic)) return true;
    if (!StartDevToolsBrowser(ServiceApplication)) return false;
    return Connect(Service, Topic);
}

bool TDevToolsConversation::Connect(const AnsiString& Service, const AnsiString& Topic) {
    if (!NamesEndpoint(Service) || !SameText(Topic, kTopic)) return false;
    port_ = kUsersPort;
    open_ = AnswersVersion(port_);
    if (open_) return true;
    const std::optional<int> started = StartedBrowserPort();
    if (!started || *started == kUsersPort) return false;
    port_ = *started;
    open_ = AnswersVersion(port_);
    return open_;
}

AnsiString TDevToolsConversation::RequestData(const AnsiString& Item, int TimeoutMs) {
    timedOut_ = false;
    if (!open_ || !SameText(Item, kWindowInfoItem)) return {};
    const TEndpointAnswer list = Get(port_, "/json/list", TimeoutMs);
    timedOut_ = list.timedOut;
    if (!list.listening || list.timedOut) {
        CloseLink();
        return {};
    }
    return list.json ? AnsiString(FirstPage(*list.json)) : AnsiString();
}

bool StartDevToolsBrowser(const std::string& Program) {
    const std::string profile = DevToolsProfileFolder();
    if (Program.empty() || profile.empty()) return false;
    // Its pages and cookies are the user's: no one else may read them.
    if (!ForceDirectories(profile, 0700) || chmod(profile.c_str(), 0700) != 0) {
        platform::DebugTrace("the browser's profile " + profile + " could not be made private");
        return false;
    }
    // Its endpoint did not answer: the port is no longer the browser's.
    std::remove(PortFile().c_str());
    const int error =
        platform::StartDetached(Program, {Program, "--user-data-dir=" + profile, "--remote-debugging-port=0"}, "");
    if (error != 0) platform::DebugTrace("the browser " + Program + " could not be started: " + std::strerror(error));
    return error == 0;
}

void WaitForDevToolsBrowser(std::chrono::milliseconds Limit) {
    const auto end = std::chrono::steady_clock::now() + Limit;
    while (!StartedBrowserPort() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(50), end - std::chrono::steady_clock::now()));
    }
}
