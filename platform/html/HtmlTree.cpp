/*
 * Decodes the reader's answer into flat vectors of nodes and attributes, and refuses it at the
 * first thing that breaks the format. Tree::Decode bounds the size and hands the bytes to
 * Tree::Read, which takes one node after another through an AnswerReader and rebuilds parents and
 * subtree ends from the depths alone. Names and texts are views into the string the tree owns, so
 * they last only as long as the tree.
 */
#include "platform/html/HtmlTree.h"

#include <algorithm>

#include "platform/html/HtmlDocument.h"

namespace platform::htmltree {
namespace {

// The answer's bytes, each read only where there are enough of them left.
class AnswerReader {
public:
    explicit AnswerReader(std::string_view answer) : rest_(answer) {}

    bool Byte(std::uint8_t& value) {
        if (rest_.empty()) return false;
        value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return true;
    }
    bool Number16(std::uint16_t& value) { return Number(value); }
    bool Number32(std::uint32_t& value) { return Number(value); }
    // The length is compared with what is left after its own four bytes. A failure may leave the
    // length consumed, so callers give up rather than try again.
    bool Text(std::string_view& text) {
        std::uint32_t length = 0;
        if (!Number32(length) || length > rest_.size()) return false;
        text = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return true;
    }
    bool Literal(std::string_view expected) {
        if (!rest_.starts_with(expected)) return false;
        rest_.remove_prefix(expected.size());
        return true;
    }
    std::size_t Left() const { return rest_.size(); }

private:
    // Builds the value from the lowest byte up, whatever the machine's byte order: the bytes 02 01
    // give 0x0102, or 258.
    template <class T>
    bool Number(T& value) {
        if (rest_.size() < sizeof(T)) return false;
        value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            value = static_cast<T>(value | static_cast<T>(static_cast<std::uint8_t>(rest_[i])) << (8 * i));
        }
        rest_.remove_prefix(sizeof(T));
        return true;
    }

    std::string_view rest_;
};

// The fewest bytes an attribute takes: its namespace and two empty texts.
constexpr std::size_t kSmallestAttribute = 1 + 4 + 4;

bool ReadElement(AnswerReader& in, Node& node, std::vector<Attribute>& attributes) {
    std::uint8_t space = 0;
    std::uint16_t tag = 0;
    std::uint32_t count = 0;
    // The count is checked against the bytes left before anything is stored: with 90 left, at most
    // 10 attributes of 9 bytes can follow. The range checks come before the casts to enums below.
    if (!in.Byte(space) || space > kLastElementNamespace || !in.Number16(tag) || tag > GUMBO_TAG_UNKNOWN ||
        !in.Text(node.text) || !in.Number32(count) || count > in.Left() / kSmallestAttribute ||
        attributes.size() + count > kMaxAttributes) {
        return false;
    }
    node.space = static_cast<ElementNamespace>(space);
    node.tag = static_cast<GumboTag>(tag);
    node.firstAttribute = static_cast<std::uint32_t>(attributes.size());
    node.attributeCount = count;
    for (std::uint32_t i = 0; i < count; ++i) {
        Attribute& attribute = attributes.emplace_back();
        std::uint8_t attributeSpace = 0;
        if (!in.Byte(attributeSpace) || attributeSpace > kLastAttributeNamespace || !in.Text(attribute.name) ||
            !in.Text(attribute.value)) {
            return false;
        }
        attribute.space = static_cast<AttributeNamespace>(attributeSpace);
    }
    return true;
}

}  // namespace

bool IsHtmlTagOf(const Node& node, std::initializer_list<GumboTag> tags) {
    return std::any_of(tags.begin(), tags.end(), [&](GumboTag tag) { return IsHtmlTag(node, tag); });
}

std::unique_ptr<const Tree> Tree::Decode(std::string answer) {
    if (answer.size() > kMaxAnswerBytes) return nullptr;
    // The string reaches its final place before Read takes views of it; moving it later could
    // leave them dangling.
    std::unique_ptr<Tree> tree(new Tree(std::move(answer)));
    if (!tree->Read()) return nullptr;
    return tree;
}

bool Tree::Read() {
    AnswerReader in(answer_);
    if (!in.Literal(kMagic)) return false;
    nodes_.push_back(Node{NodeKind::End, ElementNamespace::Html, GUMBO_TAG_UNKNOWN, 0, 0, {}, 0, 0});
    // The document and the elements open around the next node; its depth is at most their count.
    std::vector<std::uint32_t> open{0};
    for (;;) {
        std::uint8_t kind = 0;
        if (!in.Byte(kind) || kind > kLastNodeKind) return false;
        if (static_cast<NodeKind>(kind) == NodeKind::End) break;
        std::uint16_t depth = 0;
        // Depth 0 would close the document, and a depth above the open count would skip a level.
        // The document is in nodes_ too, so kMaxNodes nodes fit besides it.
        if (!in.Number16(depth) || depth == 0 || depth > open.size() || nodes_.size() > kMaxNodes) return false;
        const auto index = static_cast<std::uint32_t>(nodes_.size());
        // Closes what the new node is not inside. With nodes 0, 5 and 6 open, a node 9 of depth 1
        // sets the end of 6 and 5 to 9 and has parent 0.
        for (; open.size() > depth; open.pop_back()) nodes_[open.back()].end = index;
        // The end is right already for a node without children; for an element it is set again
        // when it closes.
        Node node{
            static_cast<NodeKind>(kind), ElementNamespace::Html, GUMBO_TAG_UNKNOWN, open.back(), index + 1, {}, 0, 0};
        if (IsElement(node)) {
            if (depth > kMaxHtmlNesting || !ReadElement(in, node, attributes_)) return false;
            // Only elements are opened, so no text or comment can become a parent.
            open.push_back(index);
        } else if (!in.Text(node.text)) {
            return false;
        }
        nodes_.push_back(node);
    }
    std::uint32_t count = 0;
    // The count leaves out the document, and bytes after the end mark make the answer invalid.
    if (!in.Number32(count) || count != nodes_.size() - 1 || in.Left() != 0) return false;
    // Elements still open reach to the end of the tree. The document always gets its end here;
    // until then it is 0.
    for (const std::uint32_t index : open) nodes_[index].end = static_cast<std::uint32_t>(nodes_.size());
    return true;
}

}  // namespace platform::htmltree
