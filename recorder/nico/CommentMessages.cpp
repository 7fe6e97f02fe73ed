/*
 * Cuts received bytes into NUL-ended messages and reads single values out of a text by its form,
 * without an XML parser. An unfinished tail stays in the caller's buffer, so more bytes can be
 * appended before the next TakeMessages; the other functions keep no state and answer false or
 * nullopt when the form is not met.
 */
#include "recorder/nico/CommentMessages.h"

#include <boost/xpressive/xpressive_static.hpp>

namespace nico {
namespace {

namespace xp = boost::xpressive;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<std::string> TakeMessages(std::string& pending) {
    std::vector<std::string> messages;
    std::size_t start = 0;
    // "a\0b\0c" gives "a" and "b"; start ends at 4, so the one erase behind the loop leaves "c".
    // Two NULs in a row give an empty message.
    for (std::size_t end; (end = pending.find('\0', start)) != std::string::npos; start = end + 1) {
        messages.push_back(pending.substr(start, end - start));
    }
    pending.erase(0, start);
    return messages;
}

bool IsThreadElement(const std::string& message) {
    static const xp::sregex thread = "<thread" >> *~xp::as_xpr('>') >> "/>";
    return xp::regex_match(message, thread);
}

std::optional<std::string> ChatText(const std::string& message) {
    static const xp::sregex chat = "<chat" >> *~xp::as_xpr('>') >> '>' >> (xp::s1 = *xp::_) >> "</chat>";
    xp::smatch match;
    if (!xp::regex_match(message, match, chat)) return std::nullopt;
    return match[1].str();
}

std::optional<std::string> FindAttributeNumber(const std::string& message, const std::string& name) {
    const std::string opening = name + "=\"";
    // A place without a complete quoted number does not end the search: with the name "no", the
    // text no="x" no="12" gives 12.
    for (std::size_t at = message.find(opening); at != std::string::npos; at = message.find(opening, at + 1)) {
        const std::size_t first = at + opening.size();
        std::size_t end = first;
        while (end < message.size() && IsDigit(message[end])) ++end;
        if (end > first && end < message.size() && message[end] == '"') return message.substr(first, end - first);
    }
    return std::nullopt;
}

std::optional<std::string> ParseWaybackKey(const std::string& body) {
    static const std::string kPrefix = "waybackkey=";
    if (body.size() <= kPrefix.size() || body.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    return body.substr(kPrefix.size());
}

}  // namespace nico
