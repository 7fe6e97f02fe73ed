// Feeds arbitrary bytes to the decoder of HtmlReader's answers. A tree it accepts must hang
// together (every node inside its parent, its end inside the tree), keep within the bounds of
// depth, nodes and attributes, and read through whole; the document made of it must hold each of
// its elements once and read every one as the program's readers do, for as long as anything read
// from it is kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlInnerText.h"
#include "platform/html/HtmlSerializer.h"
#include "platform/html/HtmlTree.h"

using platform::htmltree::Tree;

namespace {

void ReadElement(const IHTMLElement& element) {
    element.tagName();
    element.id();
    element.className();
    for (const wchar_t* name : {L"href", L"CLASS", L"xlink:href", L""}) element.getAttribute(name);
    element.innerText();
    element.innerHTML();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto tree = Tree::Decode(std::string(reinterpret_cast<const char*>(data), size));
    if (!tree) return 0;
    if (tree->At(0).end != tree->Size() || tree->Size() - 1 > platform::htmltree::kMaxNodes) std::abort();
    std::vector<std::size_t> depths(tree->Size(), 0);
    std::size_t attributes = 0;
    std::int32_t elements = 0;
    std::int32_t childElements = 0;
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
            ++elements;
            if (node.parent != 0) ++childElements;
        }
    }
    if (attributes > platform::htmltree::kMaxAttributes) std::abort();
    platform::htmltree::InnerText(*tree, 0);
    platform::htmltree::InnerHtml(*tree, 0);

    auto document = platform::htmltree::MakeDocument(std::move(tree));
    document->title();
    const auto body = document->body();
    const auto all = document->all();
    if (all->length() != elements || all->item(-1) || all->item(elements)) std::abort();
    std::int32_t children = 0;
    for (std::int32_t i = 0; i < elements; ++i) {
        const auto element = all->item(i);
        ReadElement(*element);
        const auto list = element->children();
        children += list->length();
        for (std::int32_t j = 0; j < list->length(); ++j) list->item(j)->tagName();
    }
    if (children != childElements) std::abort();
    // What was read from a document keeps it.
    document.reset();
    if (body) ReadElement(*body);
    if (elements > 0) ReadElement(*all->item(elements - 1));
    return 0;
}
