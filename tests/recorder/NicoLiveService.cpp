/*
 * Builds the texts the recorder's tests receive in place of niconico live. The XML functions
 * assemble whole documents as strings, and the message functions return stream pieces that a
 * comment server script sends. ServeLiveApi scripts the two API paths on the fixture web server,
 * and StoreSessionCookie puts the log-in into the cookie store, so a test calls both before it
 * starts the recorder. Nothing here keeps state between calls.
 */
#include "tests/recorder/NicoLiveService.h"

#include "platform/http/CookieStore.h"
#include "platform/text/Replace.h"

namespace nicotest {
namespace {

// The ampersand has to go first: "a<b" becomes "a&lt;b", while the other order would turn it into
// "a&amp;lt;b". Quotes stay as they are, so the result suits element text and not attribute
// values.
std::string Escaped(std::string text) {
    platform::ReplaceAll<char>(text, "&", "&amp;");
    platform::ReplaceAll<char>(text, "<", "&lt;");
    return text;
}

std::string Element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + Escaped(text) + "</" + name + ">";
}

}  // namespace

std::string PlayerStatusXml(const Broadcast& b) {
    std::string stream = Element("title", b.title) + Element("description", b.description) +
                         Element("archive", b.archive) + Element("base_time", b.baseTime) +
                         Element("open_time", b.openTime) + Element("start_time", b.startTime);
    // With an empty mainContent the whole contents_list is left out, not sent as an empty element;
    // the time-shift test relies on that.
    if (!b.mainContent.empty()) {
        stream += "<contents_list><contents id=\"main\" disableAudio=\"0\">" + Escaped(b.mainContent) +
                  "</contents></contents_list>";
    }
    if (!b.quesheet.empty()) {
        stream += "<quesheet>";
        for (std::size_t i = 0; i < b.quesheet.size(); ++i) {
            // Each que gets its own position, 100 apart: the third has vpos 200.
            stream += "<que vpos=\"" + std::to_string(i * 100) + "\" mail=\"\" name=\"\">" + Escaped(b.quesheet[i]) +
                      "</que>";
        }
        stream += "</quesheet>";
    }
    std::string tickets;
    // Only the ticket is escaped; the stream name goes into the attribute as given.
    for (const auto& [name, ticket] : b.streamTickets)
        tickets += "<stream name=\"" + name + "\">" + Escaped(ticket) + "</stream>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<getplayerstatus status=\"ok\" time=\"1420070500\">"
           "<stream>" +
           Element("id", "lv1") + stream +
           "</stream>"
           "<user>" +
           Element("user_id", b.userId) + Element("is_premium", "1") +
           "</user>"
           "<rtmp is_fms=\"1\">" +
           Element("url", b.rtmpUrl) + Element("ticket", b.ticket) +
           "</rtmp>"
           "<ms>" +
           Element("addr", kCommentHost) + Element("port", b.commentPort) + Element("thread", b.thread) +
           "</ms>"
           "<tickets>" +
           tickets + "</tickets></getplayerstatus>";
}

std::string RefusalXml(const std::string& status, const std::string& code) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<getplayerstatus status=\"" + status +
           "\" time=\"1420070500\"><error>" + Element("code", code) + "</error></getplayerstatus>";
}

std::string ApiErrorXml(const std::string& code, const std::string& description) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nicolive_api><error>" + Element("code", code) +
           Element("description", description) + "</error></nicolive_api>";
}

void ServeLiveApi(FixtureWebServer& web, const std::string& xml, const std::string& keyAnswer) {
    web.Script(kApiHost, "/api/getplayerstatus", FixtureAnswer::Text(xml, 200, "text/xml"));
    web.Script(kApiHost, "/api/getwaybackkey", FixtureAnswer::Text(keyAnswer, 200, "text/plain"));
}

void StoreSessionCookie() {
    // A tab-separated line in the Netscape cookie file format. The leading dot and the first TRUE
    // extend the cookie to subdomains such as kApiHost, and expiry 0 marks a session cookie.
    platform::StoreCookieChanges({}, {std::string(".nicovideo.jp\tTRUE\t/\tFALSE\t0\tuser_session\t") + kSessionValue});
}

// The NUL is added as a counted string, because the literal "\0" would append nothing.
std::string ThreadMessage(const std::string& attributes) {
    return "<thread resultcode=\"0\" thread=\"1000001\"" + (attributes.empty() ? "" : " " + attributes) +
           " ticket=\"0x1\" revision=\"1\" server_time=\"1420070500\"/>" + std::string(1, '\0');
}

// The text is not escaped, so a caller passes it as it is to stand in the XML.
std::string ChatMessage(const std::string& attributes, const std::string& text) {
    return "<chat thread=\"1000001\" " + attributes + ">" + text + "</chat>" + std::string(1, '\0');
}

}  // namespace nicotest
