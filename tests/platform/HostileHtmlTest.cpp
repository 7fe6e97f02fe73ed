// Pages made to break the parser: each is read or refused, within bounds of time and of this
// process's memory, and this process lives on whatever the parser does.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlReaderLimits.h"
#include "tests/support/HostilePages.h"
#include "tests/support/PeakMemory.h"

namespace {

constexpr std::size_t kFourMiB = 4 * 1024 * 1024;

// `head`, then `piece` until the page holds `bytes`, then `tail`.
std::string Filled(std::string_view head, std::string_view piece, std::size_t bytes, std::string_view tail = "") {
    std::string page(head);
    while (page.size() < bytes) page += piece;
    return page + std::string(tail);
}

std::string FourMiBOf(std::string_view head, std::string_view piece, std::string_view tail = "") {
    return Filled(head, piece, kFourMiB, tail);
}

// Distinct formatting elements closed at once, which the parser opens again under every later text.
std::string ReopenedFormatting() {
    std::string page = "<body><div>";
    for (int i = 0; i < 500; ++i) page += "<b id=" + std::to_string(i) + ">";
    return FourMiBOf(page + "</div>", "<p>x</p>");
}

// One element with an attribute of its own name for every few bytes of the page.
std::string ManyAttributes(std::size_t bytes) {
    std::string page = "<body><p";
    for (int i = 0; page.size() < bytes; ++i) page += " a" + std::to_string(i) + "=x";
    return page + ">text";
}

// Reads every element the way the program's readers do.
void ReadWholly(const TComInterface<IHTMLDocument2>& document) {
    const auto all = document->all();
    for (std::int32_t i = 0; i < all->length(); ++i) {
        const auto element = all->item(i);
        element->tagName();
        element->getAttribute(L"href");
        element->children()->length();
    }
    if (const auto body = document->body()) {
        body->innerText();
        body->innerHTML();
    }
    document->title();
}

TEST(HostileHtmlTest, SoupsThatAbortTheParserAreUnreadable) {
    const char* const soups[] = {
        "<table><svg><td><foreignObject><select></table>",
        "<table><caption><svg><td><foreignObject><select></table>",
        "<table><tr><svg><td><foreignObject><select></table>",
        "<table><colgroup><svg><td><foreignObject><select></table>",
    };
    for (const char* soup : soups) {
        EXPECT_EQ(platform::ParseHtml(soup), nullptr) << soup;
        // Neither the abort nor what the parser left behind stops the next page.
        const auto next = platform::ParseHtml("<title>next</title>");
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->title(), L"next");
    }
}

TEST(HostileHtmlTest, OtherSoupsAreReadOrRefused) {
    const char* const soups[] = {
        "<math><mi><table><td><svg><desc><select></table>",
        "<template><table><svg><td><foreignObject><select></template>",
        "<svg><![CDATA[<table>]]><foreignObject><table><td><svg><title><select>",
        "<frameset><noframes><table><svg><td><select></frameset>",
        "<select><template><table><td><svg><foreignObject><select></template>",
    };
    for (const char* soup : soups) {
        if (const auto document = platform::ParseHtml(soup)) ReadWholly(document);
    }
}

// Each shape at 4 MiB, all at once as threads of the program may parse: the parser's time and
// memory are bounded in its own process, the documents this process builds by the caps on the
// tree. The shapes that keep the parser at work until its CPU limit, which grows with the page,
// are half a MiB. The CPU limit is the real bound, which a busy machine or a sanitizer stretches in
// wall time: the bound here is the readers' own deadlines, all of them, since on a machine of few
// cores the parses wait for each other's turns, and a while to read the documents.
TEST(HostileHtmlTest, PagesOfEachShapeAreReadOrRefusedWithinBounds) {
    struct Shape {
        const char* name;
        std::string page;
        // Else read or refused: the reader's CPU limit decides on a slow machine.
        bool refused;
    };
    const Shape shapes[] = {
        {"reopened formatting", ReopenedFormatting(), true},
        {"attributes", ManyAttributes(kWorkingShapeBytes), true},
        {"CDATA in SVG", FourMiBOf("<body><svg>", "<g><![CDATA[x]]>"), false},
        {"template soup", Filled("<body>", "<template><table><td>", kWorkingShapeBytes), true},
        {"unclosed links", FourMiBOf("<body>", "<a href=\"/watch?v=x\">video "), false},
        {"deep nesting", Filled("<body>", "<div>", kWorkingShapeBytes), true},
        {"flat paragraphs", FourMiBOf("<body>", "<p>a paragraph of text as long as a page has them</p>\n"), false},
    };
    std::chrono::duration<double> bound(20);
    for (const Shape& shape : shapes)
        bound += std::chrono::duration<double>(platform::htmltree::ReaderWallSeconds(shape.page.size()));
    const PeakMemoryGrowth memory;
    std::vector<std::future<bool>> parses;
    for (const Shape& shape : shapes) {
        parses.push_back(std::async(std::launch::async, [&shape, bound] {
            const auto start = std::chrono::steady_clock::now();
            const auto document = platform::ParseHtml(shape.page);
            if (document) ReadWholly(document);
            EXPECT_LT(std::chrono::steady_clock::now() - start, bound) << shape.name;
            return document != nullptr;
        }));
    }
    for (std::size_t i = 0; i < parses.size(); ++i) {
        const bool read = parses[i].get();
        if (shapes[i].refused) {
            EXPECT_FALSE(read) << shapes[i].name;
        }
    }
    // Two documents of a few hundred thousand nodes each besides the pages.
    if (PeakMemoryGrowth::Meaningful()) {
        EXPECT_LT(memory.Bytes(), 384u * 1024 * 1024);
    }
}

}  // namespace
