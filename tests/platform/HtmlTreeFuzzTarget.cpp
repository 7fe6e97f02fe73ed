// Feeds arbitrary bytes to the decoder of HtmlReader's answers. A tree it accepts must hang
// together (every node inside its parent, its end inside the tree) and read through whole.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/html/HtmlInnerText.h"
#include "platform/html/HtmlSerializer.h"
#include "platform/html/HtmlTree.h"

using platform::htmltree::Tree;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto tree = Tree::Decode(std::string(reinterpret_cast<const char*>(data), size));
    if (!tree) return 0;
    if (tree->At(0).end != tree->Size()) std::abort();
    for (std::uint32_t i = 1; i < tree->Size(); ++i) {
        const auto& node = tree->At(i);
        const auto& parent = tree->At(node.parent);
        if (node.parent >= i || node.end <= i || node.end > parent.end) std::abort();
        if (!platform::htmltree::IsElement(node) && node.end != i + 1) std::abort();
        if (!platform::htmltree::IsElement(parent) && node.parent != 0) std::abort();
    }
    platform::htmltree::InnerText(*tree, 0);
    platform::htmltree::InnerHtml(*tree, 0);
    return 0;
}
