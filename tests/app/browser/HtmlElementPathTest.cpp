/*
 * Checks the parsing of element paths such as "table/tr[2]/td[3]" and the walk through an HTML
 * document that follows them. ParseElementPath turns the text into steps of a tag name and an
 * index; FindElementByPath takes these steps from a start element down, one level of children for
 * each step. The lookup tests share a fixture that parses one HTML page and starts from its body.
 * They check the element found and also that a failed lookup leaves the caller's result alone.
 */
#include <gtest/gtest.h>

#include "app/browser/HtmlElementPath.h"
#include "platform/html/HtmlDocument.h"
#include "tests/support/Fixtures.h"

namespace {

TEST(ParseElementPathTest, StepsKeepEmptyPiecesAndReadIndices) {
    struct Case {
        const wchar_t* path;
        XTokens steps;
    };
    // Index 0 means that no index was read. Brackets count as an index only around plain digits at
    // the very end of a simple tag name; otherwise the whole piece stays in the tag name, as with
    // "td[-1]" or "td[2] " with its trailing space.
    const Case cases[] = {
        {L"", {}},
        {L"table/tr[2]/td[3]", {{L"table", 0}, {L"tr", 2}, {L"td", 3}}},
        {L"a//b", {{L"a", 0}, {L"", 0}, {L"b", 0}}},
        {L"/a", {{L"", 0}, {L"a", 0}}},
        {L"a/", {{L"a", 0}, {L"", 0}}},
        {L"td[007]/TD[0]", {{L"td", 7}, {L"TD", 0}}},
        {L"td[2147483647]", {{L"td", 2147483647}}},
        {L"td[x]/td[]/my-tag[2]/td[-1]/td[2] ",
         {{L"td[x]", 0}, {L"td[]", 0}, {L"my-tag[2]", 0}, {L"td[-1]", 0}, {L"td[2] ", 0}}},
    };
    for (const auto& c : cases) {
        // Needs to be new for each path, because the parser appends to the steps it is given.
        XTokens steps;
        ParseElementPath(c.path, steps);
        ASSERT_EQ(steps.size(), c.steps.size()) << c.path;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].TagName, c.steps[i].TagName) << c.path;
            EXPECT_EQ(steps[i].Index, c.steps[i].Index) << c.path;
        }
    }

    // One step is there before and one is added, so 2 shows that the parser does not clear the
    // list.
    XTokens steps{{L"kept", 1}};
    ParseElementPath(L"a", steps);
    EXPECT_EQ(steps.size(), 2u);
}

TEST(ParseElementPathTest, AnIndexBeyondIntIsAnError) {
    // The first index is one more than the largest 32-bit int, the second has too many digits for
    // it.
    for (const wchar_t* path : {L"td[2147483648]", L"div/td[99999999999]"}) {
        XTokens steps;
        try {
            ParseElementPath(path, steps);
            // Reached only when the call above did not throw.
            ADD_FAILURE() << path;
        } catch (const EXPathError& error) {
            EXPECT_STREQ(error.what(), "invalid index.");
        }
    }
}

class HtmlElementPathTest : public testing::Test {
protected:
    // Starts with the document's first element as the result, so a failed search that still wrote
    // to it would show. A path must therefore not lead to that very element.
    std::wstring Follow(const TComInterface<IHTMLElement>& start, const std::wstring& path) {
        TComInterface<IHTMLElement> result = unchanged;
        const bool found = FindElementByPath(start, path, result);
        EXPECT_EQ(found, result != unchanged) << path;
        return found ? result->innerText() : L"(none)";
    }

    // body and unchanged are initialised from document, so it has to be declared before them.
    TComInterface<IHTMLDocument2> document = platform::ParseHtml(ReadFixture("html/element-paths.html"));
    TComInterface<IHTMLElement> body = document->body();
    TComInterface<IHTMLElement> unchanged = document->all()->item(0);
};

TEST_F(HtmlElementPathTest, FollowsChildrenByTagAndIndex) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"div/", L"(none)"},
        {L"div", L"first division"},
        {L"div[2]/table/tbody/tr[2]/td", L"b1"},
        {L"div[2]/table/tbody/tr/td[3]", L"a3"},
        {L"DIV[2]/TABLE/TBODY/TR/TD[2]", L"a2"},
        {L"div[2]/table/tbody/tr/th", L"head"},
        {L"div[3]", L"(none)"},
        {L"/div", L"(none)"},
        {L"div//table", L"(none)"},
        {L"div[2]/td[x]", L"(none)"},
        {L"div[2]/table/tbody/tr/td/span/b", L"(none)"},
        {L"table", L"(none)"},
    };
    // "table" alone finds nothing because only direct children of the body are looked at, and
    // "div/" fails because the slash adds an empty step.
    for (const auto& [path, text] : cases) EXPECT_EQ(Follow(body, path), text) << path;
}

TEST_F(HtmlElementPathTest, FirstRowByAnyName) {
    TComInterface<IHTMLElement> tbody;
    ASSERT_TRUE(FindElementByPath(body, L"div[2]/table/tbody", tbody));
    for (const wchar_t* path : {L"tr[1]", L"tr[0]", L"tr", L"TR"}) {
        // The tabs separate the cells of the row: a heading cell stands between the first and the
        // second td.
        EXPECT_EQ(Follow(tbody, path), L"a1\thead\ta2\ta3") << path;
    }
    EXPECT_EQ(Follow(tbody, L"tr[3]"), L"(none)");
}

TEST_F(HtmlElementPathTest, AnEmptyStepNeverMatches) {
    TComInterface<IHTMLElement> division;
    ASSERT_TRUE(FindElementByPath(body, L"div[2]", division));
    EXPECT_EQ(Follow(division, L"table/tbody/tr[2]"), L"b1");
    for (const wchar_t* path : {L"/table", L"table/", L"table//tbody", L"/"})
        EXPECT_EQ(Follow(division, path), L"(none)");
}

TEST_F(HtmlElementPathTest, TheEmptyPathIsTheStart) {
    TComInterface<IHTMLElement> result;
    // An empty path has no steps, so the start element itself is the result.
    EXPECT_TRUE(FindElementByPath(body, L"", result));
    EXPECT_EQ(result, body);
}

TEST_F(HtmlElementPathTest, ABadIndexRaisesBeforeAnyElementIsVisited) {
    TComInterface<IHTMLElement> result = unchanged;
    // No child matches "nothing", so a walk that parsed step by step would just return false; the
    // exception shows that the whole path is parsed first.
    EXPECT_THROW(FindElementByPath(body, L"nothing/td[99999999999]", result), EXPathError);
    EXPECT_EQ(result, unchanged);
}

TEST_F(HtmlElementPathTest, FindChildElementCountsOnlyItsTag) {
    TComInterface<IHTMLElement> row;
    ASSERT_TRUE(FindElementByPath(body, L"div[2]/table/tbody/tr", row));
    TComInterface<IHTMLElement> cell = unchanged;
    // The heading cell in the row is not counted, so the third td is a3, and "Td" matches in any
    // case.
    EXPECT_TRUE(FindChildElement(row, {L"Td", 3}, cell));
    EXPECT_EQ(cell->innerText(), L"a3");
    EXPECT_FALSE(FindChildElement(row, {L"td", 4}, cell));
    EXPECT_FALSE(FindChildElement(row, {L"", 0}, cell));
    EXPECT_FALSE(FindChildElement(nullptr, {L"td", 0}, cell));
    // None of the three failed calls touched cell, not even the one with a null parent.
    EXPECT_EQ(cell->innerText(), L"a3");
}

}  // namespace
