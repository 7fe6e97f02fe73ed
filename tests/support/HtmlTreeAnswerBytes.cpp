/*
 * Builds the reader's answers as raw bytes: node and attribute pieces that a caller joins, which
 * AnswerBytes then wraps between the magic and an end record. The attribute and node counts are
 * written as given and not compared with what follows, so an answer that contradicts itself can be
 * built too.
 */
#include "tests/support/HtmlTreeAnswerBytes.h"

#include "platform/text/LittleEndian.h"

namespace {

using platform::AppendLittleEndian;

// Writes the length as a 32-bit number ahead of the characters, with no terminator: "p" becomes 01
// 00 00 00 70, and an empty text just four zero bytes.
void AppendText(std::string& out, std::string_view text) {
    AppendLittleEndian(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

}  // namespace

std::string ElementNodeBytes(std::uint16_t depth, GumboTag tag, std::string_view name, std::uint32_t attributes) {
    std::string bytes(1, static_cast<char>(platform::htmltree::NodeKind::Element));
    AppendLittleEndian(bytes, depth);
    bytes += static_cast<char>(platform::htmltree::ElementNamespace::Html);
    AppendLittleEndian(bytes, static_cast<std::uint16_t>(tag));
    AppendText(bytes, name);
    AppendLittleEndian(bytes, attributes);
    return bytes;
}

std::string AttributeBytes(std::string_view name, std::string_view value) {
    std::string bytes(1, static_cast<char>(platform::htmltree::AttributeNamespace::None));
    AppendText(bytes, name);
    AppendText(bytes, value);
    return bytes;
}

std::string TextNodeBytes(std::uint16_t depth, std::string_view text, platform::htmltree::NodeKind kind) {
    std::string bytes(1, static_cast<char>(kind));
    AppendLittleEndian(bytes, depth);
    AppendText(bytes, text);
    return bytes;
}

std::string AnswerBytes(std::string_view nodes, std::uint32_t count) {
    std::string bytes(platform::htmltree::kMagic);
    bytes += nodes;
    bytes += static_cast<char>(platform::htmltree::NodeKind::End);
    AppendLittleEndian(bytes, count);
    return bytes;
}
