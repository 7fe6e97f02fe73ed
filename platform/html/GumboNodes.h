#pragma once

#include <gumbo.h>

#include <string>
#include <vector>

// Reading gumbo's tree. Pages can nest deeper than a thread's stack allows, so nothing here
// recurses.
namespace platform::gumbo {

// The child nodes of an element, template or document; null for the other kinds of node.
const GumboVector* ChildrenOf(const GumboNode& node);

bool IsElement(const GumboNode& node);

// The element's name as a serialiser writes it: lower case, SVG's mixed-case names restored.
std::string ElementName(const GumboNode& element);

// Visits the nodes below `root` in document order. `enter` sees a node first and answers whether
// to visit its children; `leave` sees every entered node after its children.
template <class Enter, class Leave>
void WalkBelow(const GumboNode& root, Enter enter, Leave leave) {
    struct Frame {
        const GumboNode* node;
        unsigned int next;
    };
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const GumboVector* children = ChildrenOf(*top.node);
        if (children == nullptr || top.next >= children->length) {
            const GumboNode* done = top.node;
            stack.pop_back();
            if (!stack.empty()) leave(*done);
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children->data[top.next++]);
        if (enter(*child)) {
            stack.push_back({child, 0});
        } else {
            leave(*child);
        }
    }
}

}  // namespace platform::gumbo
