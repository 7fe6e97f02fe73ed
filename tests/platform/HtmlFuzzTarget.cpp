// Feeds arbitrary bytes as a page to platform::ParseHtml as it ships, through HtmlReader, and
// reads every element of a document it answers the way the program's readers do.
#include <cstdint>
#include <string_view>

#include "platform/html/HtmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = platform::ParseHtml(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!document) return 0;
    document->title();
    const auto all = document->all();
    for (std::int32_t i = 0; i < all->length(); ++i) {
        const auto element = all->item(i);
        element->tagName();
        element->id();
        element->className();
        element->getAttribute(L"href");
        element->innerText();
        element->innerHTML();
        const auto children = element->children();
        for (std::int32_t j = 0; j < children->length(); ++j) children->item(j)->tagName();
    }
    return 0;
}
