/*
 * Implements the browser widget without an engine: its methods record their calls or answer from
 * stored strings. Each widget owns its state and registers it in a map under its own address,
 * through which the free functions used by tests reach the same state.
 */
#include "tests/support/KxWebBrowserStandIn.h"

#include <map>

#include <QTimer>

namespace browserstandin {
namespace {

struct TState {
    std::vector<std::string> calls;
    std::string location;
    std::string html;
};

// The state of every browser that exists.
std::map<const TKxWebBrowser*, TState*>& States() {
    static std::map<const TKxWebBrowser*, TState*> states;
    return states;
}

// Throws std::out_of_range for a browser that is not registered.
TState& State(const TKxWebBrowser& browser) { return *States().at(&browser); }

}  // namespace

std::vector<std::string> Calls(const TKxWebBrowser& browser) { return State(browser).calls; }

void SetLocation(TKxWebBrowser& browser, const std::string& url) { State(browser).location = url; }

void SetDocumentHtml(TKxWebBrowser& browser, const std::string& html) { State(browser).html = html; }

}  // namespace browserstandin

class TKxWebBrowser::TEngine : public browserstandin::TState {};

TKxWebBrowser::TKxWebBrowser(QWidget* parent) : QWidget(parent), engine_(std::make_unique<TEngine>()) {
    browserstandin::States()[this] = engine_.get();
}

// The entry goes before the member `engine_` is destroyed, so the map holds no pointer to a freed
// state.
TKxWebBrowser::~TKxWebBrowser() { browserstandin::States().erase(this); }

void TKxWebBrowser::Navigate(const std::string& URL) { engine_->calls.push_back("Navigate(" + URL + ")"); }

std::string TKxWebBrowser::LocationURL() const { return engine_->location; }

void TKxWebBrowser::GoBack() { engine_->calls.push_back("GoBack"); }

void TKxWebBrowser::GoForward() { engine_->calls.push_back("GoForward"); }

void TKxWebBrowser::Refresh() { engine_->calls.push_back("Refresh"); }

void TKxWebBrowser::Stop() { engine_->calls.push_back("Stop"); }

void TKxWebBrowser::GetDocumentHtml(std::size_t MaxLength,
                                    std::function<void(const std::optional<std::string>& Html)> Callback) {
    engine_->calls.push_back("GetDocumentHtml");
    std::optional<std::string> answer;
    // A document exactly at the limit is still given: with a limit of 5, five bytes are answered
    // and six give nullopt.
    if (engine_->html.size() <= MaxLength) answer = engine_->html;
    // The answer is fixed at the call, so a later SetDocumentHtml does not change it. With `this`
    // as the timer's context, a browser destroyed first gets no callback.
    QTimer::singleShot(0, this, [Callback = std::move(Callback), answer] { Callback(answer); });
}

void TKxWebBrowser::RunScript(const std::string& Script) { engine_->calls.push_back("RunScript(" + Script + ")"); }
