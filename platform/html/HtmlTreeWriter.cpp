#include "platform/html/HtmlTreeWriter.h"

#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The nodes of the answer, counted against the format's bound.
class TreeOutput {
public:
    explicit TreeOutput(int descriptor) : out_(descriptor) {}

    // False once the tree is over a bound or cannot be written.
    bool Node(const GumboNode& node, std::size_t depth) {
        if (++nodes_ > kMaxNodes) return false;
        const NodeKind kind = KindOf(node);
        out_.Byte(static_cast<std::uint8_t>(kind));
        out_.Number16(static_cast<std::uint16_t>(depth));
        if (kind == NodeKind::Element || kind == NodeKind::Template) {
            WriteElement(out_, node);
        } else {
            out_.Text(node.v.text.text);
        }
        return out_.Flush(false);
    }

    // An element at the last level, and everything it holds in document order: its elements go
    // beside it, at the last level too, as browsers put what would nest deeper. Each of them keeps
    // the text, comments and other nodes it holds when they all come before its first element;
    // otherwise those go beside it as well, where they came, so that the page reads in order.
    bool AtTheLastLevel(const GumboNode& element) {
        struct Level {
            const GumboNode* element;
            unsigned int next;
            std::size_t otherNodesDepth;
        };
        std::vector<Level> levels;
        const auto enter = [&](const GumboNode& node) {
            if (!Node(node, kMaxHtmlNesting)) return false;
            levels.push_back({&node, 0, KeepsItsOtherNodes(node) ? kMaxHtmlNesting + 1 : kMaxHtmlNesting});
            return true;
        };
        if (!enter(element)) return false;
        while (!levels.empty()) {
            Level& top = levels.back();
            const GumboVector& children = *gumbo::ChildrenOf(*top.element);
            if (top.next == children.length) {
                levels.pop_back();
                continue;
            }
            const auto& child = *static_cast<const GumboNode*>(children.data[top.next++]);
            if (!(gumbo::IsElement(child) ? enter(child) : Node(child, top.otherNodesDepth))) return false;
        }
        return true;
    }

    bool End() {
        out_.Byte(static_cast<std::uint8_t>(NodeKind::End));
        out_.Number32(static_cast<std::uint32_t>(nodes_));
        return out_.Flush(true);
    }

private:
    // Whether no element the element holds comes before any other node it holds.
    static bool KeepsItsOtherNodes(const GumboNode& element) {
        const GumboVector& children = *gumbo::ChildrenOf(element);
        bool elementSeen = false;
        for (unsigned int i = 0; i < children.length; ++i) {
            const bool isElement = gumbo::IsElement(*static_cast<const GumboNode*>(children.data[i]));
            if (!isElement && elementSeen) return false;
            elementSeen = elementSeen || isElement;
        }
        return true;
    }

    AnswerOutput out_;
    std::size_t nodes_ = 0;
};

}  // namespace

std::optional<ReaderExit> WriteHtmlTree(const GumboOutput& output, int descriptor) {
    TreeOutput out(descriptor);
    struct Open {
        const GumboNode* node;
        unsigned int next;
    };
    // The document and the elements open around the next node: its depth is their count.
    std::vector<Open> open{{output.document, 0}};
    while (!open.empty()) {
        Open& top = open.back();
        const GumboVector* children = gumbo::ChildrenOf(*top.node);
        if (children == nullptr || top.next >= children->length) {
            open.pop_back();
            continue;
        }
        const auto& child = *static_cast<const GumboNode*>(children->data[top.next++]);
        const std::size_t depth = open.size();
        const bool element = gumbo::IsElement(child);
        if (!(element && depth == kMaxHtmlNesting ? out.AtTheLastLevel(child) : out.Node(child, depth))) {
            return ReaderExit::TooLarge;
        }
        if (element && depth < kMaxHtmlNesting) open.push_back({&child, 0});
    }
    if (!out.End()) return ReaderExit::TooLarge;
    return std::nullopt;
}

}  // namespace platform::htmltree
