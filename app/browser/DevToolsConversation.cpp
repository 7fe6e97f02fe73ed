/*
 * Answers a DDE-style request for a browser's current page by asking the browser's DevTools
 * endpoint over HTTP on this machine. SetLink first looks for an endpoint that answers, on the
 * user's port and then on the port in the profile's port file; failing that, it starts a browser,
 * waits for that file and looks again with the new port first. LinkDefaultBrowser goes through
 * SetLink and then tries the desktop's default browser. A successful probe sets port_ and open_,
 * which RequestData needs to fetch the target list. Cancellation is checked between these steps
 * and handed to the transfers.
 */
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
#include <optional>
#include <thread>

#include "app/browser/BrowserInfo.h"
#include "common/SettingsFolder.h"
#include "platform/debug/DebugTrace.h"
#include "platform/fs/RegularFile.h"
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
// A port and a path; anything larger is no port file of a browser.
constexpr std::size_t kMaxPortFileBytes = 1024;
// How often a wait for a started browser looks at its port file.
constexpr std::chrono::milliseconds kStartPollInterval{50};

// Thrown by the receiver of an answer over kMaxAnswerBytes, which ends the transfer.
struct TAnswerTooLarge {};

// The body of a 200 answer, at most kMaxAnswerBytes.
class TBoundedAnswer : public platform::HttpReceiver {
public:
    void OnResponse(const platform::HttpResponseHead& head) override { status = head.Status(); }
    void OnBody(const char* data, std::size_t size) override {
        // The check comes before the append, so the body never exceeds the limit; exactly 1048576
        // bytes still pass.
        if (body.size() + size > kMaxAnswerBytes) throw TAnswerTooLarge{};
        body.append(data, size);
    }

    int status = 0;
    std::string body;
};

struct TEndpointAnswer {
    bool listening = true;  // something answered, or at least did not refuse the connection
    bool timedOut = false;
    std::optional<QJsonDocument> json;
};

// Callers judge success by `json` alone: it is set only for a completed 200 answer within the size
// limit that parses as JSON. Redirects and proxies are off so that the request stays with the
// local port.
TEndpointAnswer Get(int port, const char* path, long timeoutMs, const std::atomic<bool>* cancel) {
    platform::HttpRequestOptions options;
    options.url = "http://127.0.0.1:" + std::to_string(port) + path;
    options.followRedirects = false;
    options.noProxy = true;
    options.totalTimeoutMs = timeoutMs;
    TBoundedAnswer answer;
    platform::HttpTransfer transfer;
    platform::HttpResult result;
    bool tooLarge = false;
    try {
        result = transfer.Perform(options, answer, cancel);
    } catch (const TAnswerTooLarge&) {
        tooLarge = true;
    }
    TEndpointAnswer endpoint;
    endpoint.listening = result.outcome != platform::HttpOutcome::NoResponse || result.timedOut;
    endpoint.timedOut = result.timedOut;
    if (result.outcome != platform::HttpOutcome::Completed || answer.status != 200 || tooLarge) {
        platform::DebugTrace(std::string("DevTools ") + path + ": no usable answer (" + result.errorText + ", status " +
                             std::to_string(answer.status) + (tooLarge ? ", too large)" : ")"));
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
    // The title `A "B"` becomes `"A ""B"""`.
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
        // Only the first page counts: if it has no address the answer is empty, and later pages
        // are not tried.
        if (url.isEmpty()) return {};
        return Quoted(url) + "," + Quoted(target.value("title").toString());
    }
    return {};
}

// Any JSON object passes as a version answer; its fields are not looked at.
bool AnswersVersion(int port, long timeoutMs, const std::atomic<bool>* cancel) {
    const TEndpointAnswer version = Get(port, "/json/version", timeoutMs, cancel);
    return version.json && version.json->isObject();
}

std::string PortFile() {
    const std::string profile = DevToolsProfileFolder();
    return profile.empty() ? std::string() : profile + kPortFile;
}

// The port the started browser wrote, when its file holds one. Anything may lie there under the
// name, a FIFO included: only a small regular file is read.
std::optional<int> StartedBrowserPort() {
    const std::string file = PortFile();
    if (file.empty()) return std::nullopt;
    const std::optional<std::string> text = platform::ReadRegularFileContent(file, kMaxPortFileBytes);
    if (!text) return std::nullopt;
    int port = 0;
    std::size_t digits = 0;
    // Six digits at most keep `port` from overflowing. A longer number leaves its seventh digit as
    // `end` below and is refused there, while 655360 fails the range check.
    for (; digits < 6 && digits < text->size() && (*text)[digits] >= '0' && (*text)[digits] <= '9'; ++digits) {
        port = port * 10 + ((*text)[digits] - '0');
    }
    // The end of the text counts as NUL, so a file with nothing but the number is accepted as well
    // as one with a line break after it.
    const char end = digits < text->size() ? (*text)[digits] : '\0';
    if (digits == 0 || (end != '\n' && end != '\r' && end != '\0') || port < 1 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace

std::string DevToolsProfileFolder() {
    const std::wstring settings = GetSettingsFolder().Text();
    // The name is appended without a separator, so the settings folder's text has to end in one.
    return settings.empty() ? std::string() : platform::WideToUtf8(settings) + "LinkedBrowser";
}

bool TDevToolsConversation::SetLink(const AnsiString& Service, const AnsiString& Topic) {
    // After a cancelled attempt no browser may be started any more, so the result is whatever
    // Connect left in open_.
    if (Connect(Service, Topic) || Cancelled()) return open_;
    const std::optional<TStartedBrowser> browser = StartDevToolsBrowser(ServiceApplication);
    if (!browser) return false;
    WaitForStartedBrowser(*browser);
    // The wait reports nothing, so this runs even if no port appeared; the user's port is then
    // still tried.
    return ConnectToEndpoint(Service, Topic, TFirstEndpoint::StartedBrowser);
}

// Drops the present link first and only looks for endpoints that already exist; unlike SetLink it
// starts no browser.
bool TDevToolsConversation::Connect(const AnsiString& Service, const AnsiString& Topic) {
    CloseLink();
    return ConnectToEndpoint(Service, Topic, TFirstEndpoint::UsersBrowser);
}

bool TDevToolsConversation::LinkDefaultBrowser() {
    TBrowserInfo info;
    ReadDefaultBrowserInfo(info);
    // An empty Program covers both a missing handler and a desktop file without a command, which
    // is why the result of the call above is not needed.
    if (info.Program.IsEmpty()) return false;
    // SetLink may already have started ServiceApplication; the program of the default browser is
    // started below only if that gave no link.
    if (!info.DdeService.IsEmpty() && SetLink(info.DdeService, kTopic)) return true;
    if (Cancelled()) return false;
    const std::optional<TStartedBrowser> browser = StartDevToolsBrowser(info.Program);
    if (!browser) return false;
    WaitForStartedBrowser(*browser);
    // A port in the file does not prove that the endpoint answers yet, hence up to three attempts,
    // each with its own connect timeout.
    for (int attempt = 0; attempt < 3 && !Cancelled(); ++attempt) {
        CloseLink();
        if (ConnectToEndpoint(info.DdeService, kTopic, TFirstEndpoint::StartedBrowser)) return true;
    }
    return false;
}

// Tries at most two ports, and `first` sets their order. After a browser was started its own port
// goes first, so that a different browser on 9222 does not take its place; otherwise 9222 goes
// first.
bool TDevToolsConversation::ConnectToEndpoint(const AnsiString& Service, const AnsiString& Topic,
                                              TFirstEndpoint first) {
    if (!NamesEndpoint(Service) || !SameText(Topic, kTopic)) return false;
    if (first == TFirstEndpoint::StartedBrowser && ConnectToStartedBrowser()) return true;
    if (Cancelled()) return false;
    if (ConnectToPort(kUsersPort)) return true;
    // In the StartedBrowser case that port was already tried above, so it is not asked twice.
    return first == TFirstEndpoint::UsersBrowser && !Cancelled() && ConnectToStartedBrowser();
}

bool TDevToolsConversation::ConnectToPort(int port) {
    // port_ keeps the last port tried even when it fails; it means something only while open_ is
    // true.
    port_ = port;
    open_ = AnswersVersion(port_, ConnectTimeoutMs, cancel_);
    return open_;
}

bool TDevToolsConversation::ConnectToStartedBrowser() {
    // A port file naming 9222 is the user's endpoint, asked in its own turn.
    const std::optional<int> started = StartedBrowserPort();
    return started && *started != kUsersPort && ConnectToPort(*started);
}

// Ends when the port file holds a valid port, the program has ended, the user cancels or StartWait
// is over. The caller finds out which by trying to connect. It relies on StartDevToolsBrowser
// having removed the old port file.
void TDevToolsConversation::WaitForStartedBrowser(const TStartedBrowser& browser) const {
    const auto end = std::chrono::steady_clock::now() + StartWait;
    while (!StartedBrowserPort() && browser.Running() && !Cancelled() && std::chrono::steady_clock::now() < end) {
        // The sleep is cut to the time left: with 20 ms to go it lasts 20 ms, not 50. A negative
        // rest, when the time ran out since the test, returns at once.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kStartPollInterval, end - std::chrono::steady_clock::now()));
    }
}

AnsiString TDevToolsConversation::RequestData(const AnsiString& Item, int TimeoutMs) {
    // Reset before the early return, so that a refused request does not report the timeout of an
    // earlier one.
    timedOut_ = false;
    if (!open_ || !SameText(Item, kWindowInfoItem)) return {};
    const TEndpointAnswer list = Get(port_, "/json/list", TimeoutMs, cancel_);
    timedOut_ = list.timedOut;
    // A refused connection or a timeout ends the link, and later requests return empty until a new
    // one is made. An unusable answer, such as another status or broken JSON, gives an empty
    // result but keeps the link open.
    if (!list.listening || list.timedOut) {
        CloseLink();
        return {};
    }
    return list.json ? AnsiString(FirstPage(*list.json)) : AnsiString();
}

// Starts the program on a profile of its own, so its port file lies where StartedBrowserPort
// looks. The order matters: the folder is made private before the browser writes to it, with chmod
// also covering a folder that existed already, and the old port file goes before the start, so
// that a port found later is the new browser's.
std::optional<TStartedBrowser> StartDevToolsBrowser(const std::string& Program) {
    const std::string profile = DevToolsProfileFolder();
    if (Program.empty() || profile.empty()) return std::nullopt;
    // Its pages and cookies are the user's: no one else may read them.
    if (!ForceDirectories(profile, 0700) || chmod(profile.c_str(), 0700) != 0) {
        platform::DebugTrace("the browser's profile " + profile + " could not be made private");
        return std::nullopt;
    }
    // Its endpoint did not answer: the port is no longer the browser's.
    std::remove(PortFile().c_str());
    TStartedBrowser browser;
    platform::DetachedStartOptions options;
    // The callback holds its own copy of `ended` instead of a reference to `browser`, because it
    // can run after this function has returned.
    options.onEnd = [ended = browser.ended](int) { *ended = true; };
    // The program appears twice, as the file to run and as its own first argument. Port 0 lets the
    // browser pick a free port, which it then writes to its port file.
    const int error = platform::StartDetached(
        Program, {Program, "--user-data-dir=" + profile, "--remote-debugging-port=0"}, "", options);
    if (error != 0) {
        platform::DebugTrace("the browser " + Program + " could not be started: " + std::strerror(error));
        return std::nullopt;
    }
    return browser;
}
