#include "platform/html/HtmlTreeWriter.h"

#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/html/GumboNodes.h"
#include "platform/html/HtmlDocument.h"

namespace platform::htmltree {
namespace {

// The answer in pieces of a pipe's size, counted against the format's bound.
class AnswerOutput {
public:
    explicit AnswerOutput(int descriptor) : descriptor_(descriptor) {}

    void Byte(std::uint8_t value) { buffer_ += static_cast<char>(value); }
    void Number16(std::uint16_t value) {
        for (int shift = 0; shift < 16; shift += 8) Byte(static_cast<std::uint8_t>(value >> shift));
    }
    void Number32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<std::uint8_t>(value >> shift));
    }
    void Text(std::string_view text) {
        Number32(static_cast<std::uint32_t>(text.size()));
        buffer_ += text;
    }

    // Whether the answer so far stays within its bound and has been written; writes once enough
    // has gathered, or everything when `all`.
    bool Flush(bool all) {
        if (written_ + buffer_.size() > kMaxAnswerBytes) return false;
        if (!all && buffer_.size() < kPiece) return true;
        std::string_view rest = buffer_;
        while (!rest.empty()) {
            const ssize_t n = write(descriptor_, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        written_ += buffer_.size();
        buffer_.clear();
        return true;
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;
    const int descriptor_;
    std::string buffer_;
    std::size_t written_ = 0;
};

ElementNamespace NamespaceOf(const GumboElement& element) {
    switch (element.tag_namespace) {
    case GUMBO_NAMESPACE_SVG: return ElementNamespace::Svg;
    case GUMBO_NAMESPACE_MATHML: return ElementNamespace::MathMl;
    default: return ElementNamespace::Html;
    }
}

AttributeNamespace NamespaceOf(const GumboAttribute& attribute) {
    switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return AttributeNamespace::XLink;
    case GUMBO_ATTR_NAMESPACE_XML: return AttributeNamespace::Xml;
    case GUMBO_ATTR_NAMESPACE_XMLNS: return AttributeNamespace::XmlNs;
    default: return AttributeNamespace::None;
    }
}

NodeKind KindOf(const GumboNode& node) {
    switch (node.type) {
    case GUMBO_NODE_ELEMENT: return NodeKind::Element;
    case GUMBO_NODE_TEMPLATE: return NodeKind::Template;
    case GUMBO_NODE_WHITESPACE: return NodeKind::Whitespace;
    case GUMBO_NODE_CDATA: return NodeKind::CData;
    case GUMBO_NODE_COMMENT: return NodeKind::Comment;
    default: return NodeKind::Text;
    }
}

void WriteElement(AnswerOutput& out, const GumboNode& node) {
    const GumboElement& element = node.v.element;
    out.Byte(static_cast<std::uint8_t>(NamespaceOf(element)));
    out.Number16(static_cast<std::uint16_t>(element.tag));
    out.Text(gumbo::ElementName(node));
    out.Number32(element.attributes.length);
    for (unsigned int i = 0; i < element.attributes.length; ++i) {
        const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
        out.Byte(static_cast<std::uint8_t>(NamespaceOf(attribute)));
        out.Text(attribute.name);
        out.Text(attribute.value);
    }
}

}  // namespace

std::optional<ReaderExit> WriteHtmlTree(const GumboOutput& output, int descriptor) {
    AnswerOutput out(descriptor);
    for (const char c : kMagic) out.Byte(static_cast<std::uint8_t>(c));
    std::optional<ReaderExit> refusal;
    std::size_t nodes = 0;
    std::size_t depth = 0;  // of the elements open around the node
    gumbo::WalkBelow(
        *output.document,
        [&](const GumboNode& node) {
            if (refusal) return false;
            const NodeKind kind = KindOf(node);
            const bool element = kind == NodeKind::Element || kind == NodeKind::Template;
            if (element && depth >= kMaxHtmlNesting) {
                refusal = ReaderExit::TooDeep;
                return false;
            }
            if (++nodes > kMaxNodes) {
                refusal = ReaderExit::TooLarge;
                return false;
            }
            out.Byte(static_cast<std::uint8_t>(kind));
            out.Number16(static_cast<std::uint16_t>(depth + 1));
            if (element) {
                WriteElement(out, node);
            } else {
                out.Text(node.v.text.text);
            }
            if (!out.Flush(false)) {
                refusal = ReaderExit::TooLarge;
                return false;
            }
            if (element) ++depth;
            return element;
        },
        [&](const GumboNode& node) {
            if (gumbo::IsElement(node)) --depth;
        });
    if (refusal) return refusal;
    out.Byte(static_cast<std::uint8_t>(NodeKind::End));
    out.Number32(static_cast<std::uint32_t>(nodes));
    if (!out.Flush(true)) return ReaderExit::TooLarge;
    return std::nullopt;
}

}  // namespace platform::htmltree
