// Feeds arbitrary bytes to the decoder of HtmlReader's answers. A tree it accepts must hang
// together (every node inside its parent, its end inside the tree), keep within the bounds of
// depth, nodes and attributes, and read through whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlInnerText.h"
#include "platform/html/HtmlSerializer.h"
#include "platform/html/HtmlTree.h"

using platform::htmltree::Tree;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto tree = Tree::Decode(std::string(reinterpret_cast<const char*>(data), size));
    if (!tree) return 0;
    if (tree->At(0).end != tree->Size() || tree->Size() - 1 > platform::htmltree::kMaxNodes) std::abort();
    std::vector<std::size_t> depths(tree->Size(), 0);
    std::size_t attributes = 0;
    for (std::uint32_t i = 1; i < tree->Size(); ++i) {
        const auto& node = tree->At(i);
        const auto& parent = tree->At(node.parent);
        if (node.parent >= i || node.end <= i || node.end > parent.end) std::abort();
        if (!platform::htmltree::IsElement(node) && node.end != i + 1) std::abort();
        if (!platform::htmltree::IsElement(parent) && node.parent != 0) std::abort();
        depths[i] = depths[node.parent] + 1;
        if (platform::htmltree::IsElement(node)) {
            if (depths[i] > platform::kMaxHtmlNesting) std::abort();
            attributes += tree->AttributesOf(node).size();
        }
    }
    if (attributes > platform::htmltree::kMaxAttributes) std::abort();
    platform::htmltree::InnerText(*tree, 0);
    platform::htmltree::InnerHtml(*tree, 0);
    return 0;
}
