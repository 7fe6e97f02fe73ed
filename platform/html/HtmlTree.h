#pragma once

#include <gumbo.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html/HtmlTreeFormat.h"

namespace platform::htmltree {

struct Attribute {
    AttributeNamespace space;
    std::string_view name;  // without its namespace's prefix
    std::string_view value;
};

// Nodes are numbered in document order; the document itself is node 0, of kind End.
struct Node {
    NodeKind kind;
    ElementNamespace space;
    GumboTag tag;
    std::uint32_t parent;
    // One past its last descendant: its children start at its own number plus one.
    std::uint32_t end;
    // An element's name as a serialiser writes it; the text of the other kinds.
    std::string_view text;
    std::uint32_t firstAttribute;
    std::uint32_t attributeCount;
};

// The tree that HtmlReader answered, read strictly: every length, count, depth and kind is checked
// against what the answer holds and the format allows. Its texts point into the answer it keeps.
class Tree {
public:
    // Null for an answer that is not exactly one whole tree of the format.
    static std::unique_ptr<const Tree> Decode(std::string answer);

    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    const Node& At(std::uint32_t index) const { return nodes_[index]; }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(nodes_.size()); }
    std::uint32_t IndexOf(const Node& node) const { return static_cast<std::uint32_t>(&node - nodes_.data()); }
    std::span<const Attribute> AttributesOf(const Node& node) const {
        return std::span(attributes_).subspan(node.firstAttribute, node.attributeCount);
    }

    // Visits the nodes below `root` in document order. `enter` sees a node first and answers
    // whether to visit its children; `leave` sees every entered node after its children.
    template <class Enter, class Leave>
    void WalkBelow(std::uint32_t root, Enter enter, Leave leave) const {
        std::vector<std::uint32_t> open;
        for (std::uint32_t i = root + 1; i < nodes_[root].end;) {
            while (!open.empty() && i >= nodes_[open.back()].end) {
                leave(nodes_[open.back()]);
                open.pop_back();
            }
            if (enter(nodes_[i])) {
                open.push_back(i);
                ++i;
            } else {
                leave(nodes_[i]);
                i = nodes_[i].end;
            }
        }
        for (; !open.empty(); open.pop_back()) leave(nodes_[open.back()]);
    }

private:
    explicit Tree(std::string answer) : answer_(std::move(answer)) {}
    bool Read();

    const std::string answer_;
    std::vector<Node> nodes_;
    std::vector<Attribute> attributes_;
};

inline bool IsElement(const Node& node) { return node.kind == NodeKind::Element || node.kind == NodeKind::Template; }
// An element of the HTML namespace with that tag.
inline bool IsHtmlTag(const Node& node, GumboTag tag) {
    return IsElement(node) && node.space == ElementNamespace::Html && node.tag == tag;
}
bool IsHtmlTagOf(const Node& node, std::initializer_list<GumboTag> tags);

}  // namespace platform::htmltree
