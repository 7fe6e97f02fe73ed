/*
 * Tests the helpers that search an HTML tree by path, id, tag and class, read values from its
 * elements, create documents and decode entities. The fixture parses one page from a file, and its
 * tests take named parts of that page as search roots. Searches report success as a bool and hand
 * the result out through a reference, so the tests often prefill that variable to show whether a
 * failed search clears or keeps it. The remaining tests build their own small or very large HTML
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/HtmlElementHelpers.h"
#include "platform/html/HtmlDocument.h"
#include "platform/vcl/Exception.h"
#include "tests/support/Fixtures.h"

namespace {

class HtmlElementHelpersTest : public testing::Test {
protected:
    // A missing id is reported with its name and gives a null element, after which the calling
    // test goes on.
    TComInterface<IHTMLElement> Element(const std::wstring& id) {
        TComInterface<IHTMLElement> element;
        EXPECT_TRUE(FindElementById(document->body(), id, element)) << id;
        return element;
    }

    static std::vector<std::wstring> Attributes(const HtmlElementList& elements, const std::wstring& name) {
        std::vector<std::wstring> values;
        for (const auto& element : elements) values.push_back(GetElementAttribute(element, name));
        return values;
    }

    static std::vector<std::wstring> Texts(const HtmlElementList& elements) {
        std::vector<std::wstring> texts;
        for (const auto& element : elements) texts.push_back(GetElementInnerText(element));
        return texts;
    }

    TComInterface<IHTMLDocument2> document = ParseHtmlDocument(ReadFixture("html/element-helpers.html"));
};

TEST(HtmlTextCompareTest, SameTextTrimmed) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    };
    // Blanks at both ends are dropped, including U+3000 and U+00A0, and case is ignored for
    // full-width letters too. Full-width and plain letters stay different, and blanks inside the
    // text count.
    const Case cases[] = {
        {L"  Div\t", L"dIV", true},
        {L"\u3000div\u00A0", L"\r\nDIV ", true},
        {L"\uFF24\uFF29\uFF36", L" \uFF44\uFF49\uFF56 ", true},
        {L"", L"  ", true},
        {L"div", L"divx", false},
        {L"d iv", L"div", false},
        {L"div", L"\uFF44\uFF49\uFF56", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameTextTrimmed(c.a, c.b), c.same) << c.a << L" / " << c.b;
}

TEST(HtmlTextCompareTest, ClassListContains) {
    struct Case {
        const wchar_t* element;
        const wchar_t* wanted;
        bool contains;
    };
    // Both texts are lists of words. Each wanted word must be a whole word of the element's list,
    // in any order and case, so "alpha" is not found in "alphabet". A wanted text without words is
    // contained in everything, even in an empty list.
    const Case cases[] = {
        {L"alpha  beta gamma", L"GAMMA ALPHA", true},
        {L"alpha  beta gamma", L"alpha delta", false},
        {L"alpha  beta gamma", L"", true},
        {L"alpha", L"   ", true},
        {L"", L"", true},
        {L"", L"alpha", false},
        {L"alphabet", L"alpha", false},
        {L" alpha ", L"  alpha", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassListContains(c.element, c.wanted), c.contains) << c.element << L" / " << c.wanted;
    }
}

TEST_F(HtmlElementHelpersTest, PathsFollowEveryBranchOfChildren) {
    const auto root = Element(L"paths");
    const std::vector<std::wstring> expected = {L"/1", L"/2", L"/3", L"/4"};
    // Slashes at the ends, repeated slashes, blanks around the names and letter case make no
    // difference: every spelling has to give the same four links in the same order.
    for (const wchar_t* path :
         {L"DIV/H3/A", L"/DIV/H3/A", L"DIV/H3/A/", L"DIV//H3///A", L"//div/h3/a//", L" div / h3 / a "}) {
        HtmlElementList elements;
        EXPECT_TRUE(FindElementsByPath(root, path, elements)) << path;
        EXPECT_EQ(Attributes(elements, L"href"), expected) << path;
    }
    HtmlElementList elements;
    // The first step is matched against the children of the root, so this finds only the link
    // whose H3 has no DIV above it.
    EXPECT_TRUE(FindElementsByPath(root, L"h3/a", elements));
    EXPECT_EQ(Attributes(elements, L"href"), std::vector<std::wstring>{L"/no-div"});
    // A path without any step finds nothing, and a path that breaks off at one step gives no
    // partial result.
    for (const wchar_t* path : {L"", L"/", L"///", L"DIV/H3/A/B", L"H3/B", L"SECTION/H3/A", L"DIV/A"}) {
        // The list starts with an element in it, so its being empty afterwards shows that the
        // failed search cleared it.
        HtmlElementList elements{Element(L"ids")};
        EXPECT_FALSE(FindElementsByPath(root, path, elements)) << path;
        EXPECT_TRUE(elements.empty()) << path;
    }
}

TEST_F(HtmlElementHelpersTest, AnEmptyRootLeavesTheListButOtherSearchesClearIt) {
    const HtmlElementList kept{Element(L"ids"), Element(L"classes")};
    HtmlElementList elements = kept;
    // With a null root the path search returns before it touches the list. The class search below
    // clears the list even then, so callers cannot rely on one rule for both.
    EXPECT_FALSE(FindElementsByPath(nullptr, L"DIV", elements));
    EXPECT_EQ(elements, kept);

    EXPECT_FALSE(FindElementsByTagAndClass(Element(L"classes"), L"LI", L"missing", elements));
    EXPECT_TRUE(elements.empty());
    elements = kept;
    EXPECT_FALSE(FindElementsByClass(nullptr, L"", elements));
    EXPECT_TRUE(elements.empty());
}

TEST_F(HtmlElementHelpersTest, FirstOfTwoEqualIdsAndNeverTheRoot) {
    TComInterface<IHTMLElement> found;
    // Two elements carry this id, and the first in the page is taken.
    EXPECT_TRUE(FindElementById(Element(L"ids"), L"twin", found));
    EXPECT_EQ(GetElementInnerText(found), L"first twin");

    const auto previous = found;
    // The root is not compared with the id, only what lies below it. None of these three failures
    // touches `found`, which still holds the first twin.
    EXPECT_FALSE(FindElementById(Element(L"ids"), L"ids", found));
    EXPECT_FALSE(FindElementById(Element(L"ids"), L"", found));
    EXPECT_FALSE(FindElementById(nullptr, L"twin", found));
    EXPECT_EQ(found, previous);

    // The id is matched without regard to case or to blanks at its ends.
    EXPECT_TRUE(FindElementById(document->body(), L" TWIN", found));
    EXPECT_EQ(GetElementInnerText(found), L"first twin");
}

TEST_F(HtmlElementHelpersTest, SearchesByTagAndClass) {
    const auto root = Element(L"classes");
    HtmlElementList elements;
    // Both classes are needed but not in this order: the first item's class text is "item  new
    // hot".
    EXPECT_TRUE(FindElementsByTagAndClass(root, L"li", L"hot item", elements));
    EXPECT_EQ(Texts(elements), (std::vector<std::wstring>{L"one", L"three"}));

    EXPECT_TRUE(FindElementsByClass(root, L" new ", elements));
    EXPECT_EQ(Texts(elements), (std::vector<std::wstring>{L"one", L"inner"}));

    // An empty class filters nothing: the UL, the three LI and the SPAN make 5, with the UL in
    // front.
    EXPECT_TRUE(FindElementsByClass(root, L"", elements));
    EXPECT_EQ(elements.size(), 5u);
    EXPECT_EQ(elements.front()->tagName(), L"UL");

    TComInterface<IHTMLElement> found;
    EXPECT_TRUE(FindElementByTagAndClass(root, L" SPAN", L"HOT", found));
    EXPECT_EQ(GetElementInnerText(found), L"inner");
    // Several items match, and the single search takes the first of them.
    EXPECT_TRUE(FindElementByTagAndClass(root, L"li", L"item", found));
    EXPECT_EQ(GetElementInnerText(found), L"one");

    const auto previous = found;
    EXPECT_FALSE(FindElementByTagAndClass(root, L"li", L"cold", found));
    EXPECT_FALSE(FindElementByTagAndClass(root, L"UL", L"item", found));
    // An empty tag matches no element, unlike an empty class.
    EXPECT_FALSE(FindElementByTagAndClass(root, L"", L"", found));
    EXPECT_EQ(found, previous);
}

TEST_F(HtmlElementHelpersTest, ReadsAttributesClassesAndText) {
    HtmlElementList items;
    ASSERT_TRUE(FindElementsByTagAndClass(Element(L"classes"), L"LI", L"", items));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(GetElementAttribute(items[1], L"title"), L"the second");
    EXPECT_EQ(GetElementAttribute(items[0], L"title"), L"");
    // The class text comes back as written, with its double blank.
    EXPECT_EQ(GetElementClassName(items[0]), L"item  new hot");
    EXPECT_EQ(GetElementClassName(Element(L"paths")), L"");
    // The text of nested elements is part of the parent's text.
    EXPECT_EQ(GetElementInnerText(items[1]), L"two inner");
    EXPECT_EQ(GetElementInnerText(nullptr), L"");
    EXPECT_EQ(document->title(), L"Element helpers");
}

TEST(HtmlElementSearchDepthTest, PagesAsDeepAsReadableAreSearched) {
    // Below html and body, the paragraph the deepest.
    constexpr std::size_t kDepth = platform::kMaxHtmlNesting - 3;
    std::string html = "<body>";
    // The divs are left open, so each lies inside the one before. The three levels held back in
    // kDepth are html, body and the paragraph.
    for (std::size_t i = 0; i < kDepth; ++i) html += "<div class=level>";
    html += "<p id=deepest class='level last'>end</p>";
    const auto document = ParseHtmlDocument(html);
    ASSERT_NE(document, nullptr);
    TComInterface<IHTMLElement> deepest;
    EXPECT_TRUE(FindElementById(document->body(), L"deepest", deepest));
    EXPECT_TRUE(FindElementByTagAndClass(document->body(), L"p", L"last", deepest));
    HtmlElementList levels;
    EXPECT_TRUE(FindElementsByClass(document->body(), L"level", levels));
    // The paragraph also has the class "level", hence one more than the divs.
    EXPECT_EQ(levels.size(), kDepth + 1u);
}

TEST(HtmlDocumentCreationTest, ParseHtmlDocumentNeedsText) {
    try {
        ParseHtmlDocument("");
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message, AnsiString("UnicodeText is empty."));
    }
    // The bytes are taken as UTF-8: E7 95 AA is 番 and E7 B5 84 is 組.
    EXPECT_EQ(ParseHtmlDocument("<title>\xE7\x95\xAA\xE7\xB5\x84</title>")->title(), L"番組");
}

TEST(HtmlDocumentCreationTest, CreateHtmlDocumentFromText) {
    // Without a place for the result, the call answers with an error code.
    EXPECT_EQ(CreateHtmlDocumentFromText(L"<p>x", nullptr), HtmlDocumentResult::InvalidArgument);

    TComInterface<IHTMLDocument2> document;
    // Empty text gives an empty document here, whereas ParseHtmlDocument throws for it.
    EXPECT_EQ(CreateHtmlDocumentFromText(L"", &document), HtmlDocumentResult::Success);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->body()->innerText(), L"");

    EXPECT_EQ(CreateHtmlDocumentFromText(L"<title>生放送</title><div id=d>説明</div>", &document),
              HtmlDocumentResult::Success);
    EXPECT_EQ(document->title(), L"生放送");
    TComInterface<IHTMLElement> description;
    EXPECT_TRUE(FindElementById(document->body(), L"d", description));
    EXPECT_EQ(GetElementInnerText(description), L"説明");

    // More elements than a document holds.
    std::wstring large;
    // The loop includes its bound, so this makes 1000001 elements.
    for (int i = 0; i <= 1000000; ++i) large += L"<br>";
    EXPECT_EQ(CreateHtmlDocumentFromText(large, &document), HtmlDocumentResult::Unreadable);
    // A failed call leaves the caller's earlier document in the pointer.
    EXPECT_EQ(document->title(), L"生放送") << "kept";
}

TEST(DecodeHtmlEntitiesTest, FourReferencesOnePassEach) {
    // "&amp;" is decoded before "&lt;": "&amp;lt;" first becomes "&lt;" and then "<". Each
    // reference gets a single pass, so "&amp;amp;" stops at "&amp;". Numeric references, other
    // names and names without their semicolon stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"&amp;lt;", "<"},
        {"&amp;amp;", "&amp;"},
        {"a &lt;b&gt; &quot;c&quot; &amp; d", "a <b> \"c\" & d"},
        {"&#60;&#x3C;&apos;&nbsp;", "&#60;&#x3C;&apos;&nbsp;"},
        {"&quot &amp &lt", "&quot &amp &lt"},
        {"&&lt;;", "&<;"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        DecodeHtmlEntities(text);
        EXPECT_EQ(text, out) << in;
    }
}

}  // namespace
