#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/html/HtmlTree.h"

namespace {

using platform::htmltree::Tree;

std::string AnswerFor(std::string_view page) {
    const auto run = platform::htmltree::RunHtmlReader(page);
    EXPECT_EQ(run.outcome, platform::htmltree::ReaderOutcome::Read) << page;
    return run.answer;
}

// HtmlReader's answer is taken whole or not at all: any part of it, or more, is refused.
TEST(HtmlTreeTest, OnlyTheWholeAnswerIsATree) {
    const std::string answer = AnswerFor("<title>t</title><p id=a class='b c'>x<!--n--><svg><g/></svg>");
    const auto tree = Tree::Decode(answer);
    ASSERT_NE(tree, nullptr);
    // The document, html, head, title, its text, body, p, its text, the comment, svg, g.
    EXPECT_EQ(tree->Size(), 11u);
    for (std::size_t size = 0; size < answer.size(); ++size) {
        EXPECT_EQ(Tree::Decode(answer.substr(0, size)), nullptr) << size;
    }
    EXPECT_EQ(Tree::Decode(answer + '\0'), nullptr);
}

std::string Number(std::uint32_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) text += static_cast<char>(value >> (8 * i));
    return text;
}

// An HTML element "p" at `depth` that claims `attributes` attributes and holds none.
std::string Element(std::uint32_t depth, std::uint32_t attributes = 0) {
    return '\x01' + Number(depth, 2) + '\x00' + Number(GUMBO_TAG_P, 2) + Number(1, 4) + "p" + Number(attributes, 4);
}

// A text node at `depth` whose length says `length`.
std::string Text(std::uint32_t depth, std::uint32_t length, std::string_view text = "") {
    return '\x03' + Number(depth, 2) + Number(length, 4) + std::string(text);
}

std::string Answer(const std::string& nodes, std::uint32_t count) { return "OCH1" + nodes + '\x00' + Number(count, 4); }

// Counts and depths that the bytes cannot back are refused before anything is taken for them.
TEST(HtmlTreeTest, CountsAndDepthsBeyondTheAnswerAreRefused) {
    ASSERT_NE(Tree::Decode(Answer(Element(1) + Element(2) + Text(3, 1, "x") + Text(1, 0), 4)), nullptr);
    const std::pair<const char*, std::string> cases[] = {
        {"two levels below the document", Answer(Element(2), 1)},
        {"a level skipped", Answer(Element(1) + Element(3), 2)},
        {"below a text", Answer(Text(1, 0) + Text(2, 0), 2)},
        {"four billion attributes", Answer(Element(1, 0xFFFFFFFF), 1)},
        {"a text longer than the answer", Answer(Text(1, 0x7FFFFFFF), 1)},
        {"counted wrong", Answer(Text(1, 0), 2)},
        {"a kind unknown", Answer('\x09' + Text(1, 0).substr(1), 1)},
        {"no end", "OCH1" + Text(1, 0)},
        {"another magic", "OCH2" + Text(1, 0) + '\x00' + Number(1, 4)},
    };
    for (const auto& [fault, answer] : cases) EXPECT_EQ(Tree::Decode(answer), nullptr) << fault;

    // Attributes the answer backs, but more than a document keeps.
    const std::string emptyAttribute = '\x00' + Number(0, 4) + Number(0, 4);
    std::string attributes;
    for (std::size_t i = 0; i < platform::htmltree::kMaxAttributes; ++i) attributes += emptyAttribute;
    const auto kMax = static_cast<std::uint32_t>(platform::htmltree::kMaxAttributes);
    EXPECT_NE(Tree::Decode(Answer(Element(1, kMax) + attributes, 1)), nullptr);
    EXPECT_EQ(Tree::Decode(Answer(Element(1, kMax + 1) + attributes + emptyAttribute, 1)), nullptr);

    // Nodes the answer backs, but more than a document keeps.
    const auto kMaxNodes = static_cast<std::uint32_t>(platform::htmltree::kMaxNodes);
    std::string texts;
    for (std::uint32_t i = 0; i < kMaxNodes; ++i) texts += Text(1, 0);
    EXPECT_NE(Tree::Decode(Answer(texts, kMaxNodes)), nullptr);
    EXPECT_EQ(Tree::Decode(Answer(texts + Text(1, 0), kMaxNodes + 1)), nullptr);

    std::string deep;
    for (std::uint32_t depth = 1; depth <= platform::kMaxHtmlNesting + 1; ++depth) deep += Element(depth);
    EXPECT_EQ(Tree::Decode(Answer(deep, platform::kMaxHtmlNesting + 1)), nullptr);
}

}  // namespace
