#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/html/HtmlTree.h"
#include "platform/text/LittleEndian.h"
#include "tests/support/HtmlTreeAnswerBytes.h"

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

// An HTML element "p" at `depth` that claims `attributes` attributes and holds none.
std::string Element(std::uint16_t depth, std::uint32_t attributes = 0) {
    return ElementNodeBytes(depth, GUMBO_TAG_P, "p", attributes);
}

// Counts and depths that the bytes cannot back are refused before anything is taken for them.
TEST(HtmlTreeTest, CountsAndDepthsBeyondTheAnswerAreRefused) {
    ASSERT_NE(Tree::Decode(AnswerBytes(Element(1) + Element(2) + TextNodeBytes(3, "x") + TextNodeBytes(1), 4)),
              nullptr);
    // A text node whose length says 2 GiB.
    std::string longText = TextNodeBytes(1).substr(0, 3);
    platform::AppendLittleEndian(longText, std::uint32_t{0x7FFFFFFF});
    const std::pair<const char*, std::string> cases[] = {
        {"two levels below the document", AnswerBytes(Element(2), 1)},
        {"a level skipped", AnswerBytes(Element(1) + Element(3), 2)},
        {"below a text", AnswerBytes(TextNodeBytes(1) + TextNodeBytes(2), 2)},
        {"four billion attributes", AnswerBytes(Element(1, 0xFFFFFFFF), 1)},
        {"a text longer than the answer", AnswerBytes(longText, 1)},
        {"counted wrong", AnswerBytes(TextNodeBytes(1), 2)},
        {"a kind unknown", AnswerBytes('\x09' + TextNodeBytes(1).substr(1), 1)},
        {"no end", "OCH1" + TextNodeBytes(1)},
        {"another magic", "OCH2" + AnswerBytes(TextNodeBytes(1), 1).substr(4)},
    };
    for (const auto& [fault, answer] : cases) EXPECT_EQ(Tree::Decode(answer), nullptr) << fault;

    // Attributes the answer backs, but more than a document keeps.
    const std::string emptyAttribute = AttributeBytes();
    std::string attributes;
    for (std::size_t i = 0; i < platform::htmltree::kMaxAttributes; ++i) attributes += emptyAttribute;
    const auto kMax = static_cast<std::uint32_t>(platform::htmltree::kMaxAttributes);
    EXPECT_NE(Tree::Decode(AnswerBytes(Element(1, kMax) + attributes, 1)), nullptr);
    EXPECT_EQ(Tree::Decode(AnswerBytes(Element(1, kMax + 1) + attributes + emptyAttribute, 1)), nullptr);

    // Nodes the answer backs, but more than a document keeps.
    const auto kMaxNodes = static_cast<std::uint32_t>(platform::htmltree::kMaxNodes);
    std::string texts;
    for (std::uint32_t i = 0; i < kMaxNodes; ++i) texts += TextNodeBytes(1);
    EXPECT_NE(Tree::Decode(AnswerBytes(texts, kMaxNodes)), nullptr);
    EXPECT_EQ(Tree::Decode(AnswerBytes(texts + TextNodeBytes(1), kMaxNodes + 1)), nullptr);

    std::string deep;
    for (std::uint16_t depth = 1; depth <= platform::kMaxHtmlNesting + 1; ++depth) deep += Element(depth);
    EXPECT_EQ(Tree::Decode(AnswerBytes(deep, platform::kMaxHtmlNesting + 1)), nullptr);
}

}  // namespace
