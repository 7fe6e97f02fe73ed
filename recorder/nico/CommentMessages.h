#pragma once

#include <optional>
#include <string>
#include <vector>

// The messages of niconico's comment server: NUL-ended texts, a thread element first and then one
// chat element per comment. Matching is on bytes and case-sensitive; where any character is
// allowed, line breaks are too.
namespace nico {

// Removes every NUL-ended message from the front of `pending` and answers them in order,
// without their NULs; an unfinished tail stays.
std::vector<std::string> TakeMessages(std::string& pending);

// The whole message is "<thread", characters other than ">", "/>".
bool IsThreadElement(const std::string& message);

// The whole message is "<chat", characters other than ">", ">", a text, "</chat>": the text.
std::optional<std::string> ChatText(const std::string& message);

// The digits of the first place in `message` where `name`, "=\"", one or more digits and "\""
// follow each other.
std::optional<std::string> FindAttributeNumber(const std::string& message, const std::string& name);

// The key of a time-shift key answer: the body is "waybackkey=" and at least one more byte.
std::optional<std::string> ParseWaybackKey(const std::string& body);

}  // namespace nico
