/*
 * Pins down what a document built by ParseHtml answers: tag names, attributes, visible text,
 * markup, title and element collections. The tests parse a page, walk from body() or all() to an
 * element and compare what it returns with the expected text. Later tests build long pages with
 * Repeated or LeftOpenItems to reach the nesting limit and go past it. A null document means that
 * the page was refused, so those tests check for it before they read anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html/HtmlDocument.h"
#include "tests/support/Fixtures.h"
#include "tests/support/HostilePages.h"

namespace {

// The first element of the document with that id.
TComInterface<IHTMLElement> ElementById(const TComInterface<IHTMLDocument2>& document, const std::wstring& id) {
    // all() lists elements in document order, so the first match is the earliest one when an id
    // occurs twice.
    const auto all = document->all();
    for (std::int32_t i = 0; i < all->length(); ++i) {
        if (all->item(i)->id() == id) return all->item(i);
    }
    // The failure is recorded but the test runs on with an empty reference. Callers use the result
    // at once, so they must ask only for ids that their page has.
    ADD_FAILURE() << "no element with that id";
    return {};
}

// Copies the names in collection order, so one vector comparison checks the count, the order and
// the kinds of elements together.
std::vector<std::wstring> TagNames(const TComInterface<IHTMLElementCollection>& collection) {
    std::vector<std::wstring> names;
    for (std::int32_t i = 0; i < collection->length(); ++i) names.push_back(collection->item(i)->tagName());
    return names;
}

TEST(HtmlDocumentTest, TagNamesAreUpperCaseAsWritten) {
    // Covers a standard element, a custom one, an SVG name with a capital inside and a name with
    // an underscore. The mixed case of the source must not show through in any of them.
    const auto document = platform::ParseHtml(
        "<body><p id=a>x</p><my-Tag id=b></my-Tag><svg><foreignObject id=c></foreignObject></svg>"
        "<Custom_Tag id=d></Custom_Tag></body>");
    EXPECT_EQ(ElementById(document, L"a")->tagName(), L"P");
    EXPECT_EQ(ElementById(document, L"b")->tagName(), L"MY-TAG");
    EXPECT_EQ(ElementById(document, L"c")->tagName(), L"FOREIGNOBJECT");
    EXPECT_EQ(ElementById(document, L"d")->tagName(), L"CUSTOM_TAG");
}

TEST(HtmlDocumentTest, AttributesReadAsWrittenWithReferencesDecoded) {
    const auto document = platform::ParseHtml(
        "<body><a id=' x ' class='one  two' href='../watch/sm9?a=1&amp;b=2' title=\"&#x3042;&lt;\" disabled "
        "data-Mixed=V>t</a><b>u</b></body>");
    const auto link = document->body()->children()->item(0);
    // Spaces inside the quotes belong to the value, so neither the id nor the class is trimmed or
    // collapsed.
    EXPECT_EQ(link->id(), L" x ");
    EXPECT_EQ(link->className(), L"one  two");
    // The reference is decoded but the relative path is not resolved against anything. The lookup
    // of an attribute name ignores case, as the next check shows.
    EXPECT_EQ(link->getAttribute(L"href"), L"../watch/sm9?a=1&b=2");
    EXPECT_EQ(link->getAttribute(L"HREF"), L"../watch/sm9?a=1&b=2");
    EXPECT_EQ(link->getAttribute(L"title"), L"\u3042<");
    // An attribute without a value is present and empty, while a missing one gives no value at
    // all. Callers can tell the two apart only through getAttribute, since id() and className()
    // return an empty string for a missing attribute.
    EXPECT_EQ(link->getAttribute(L"disabled"), L"");
    EXPECT_EQ(link->getAttribute(L"data-mixed"), L"V");
    EXPECT_EQ(link->getAttribute(L"missing"), std::nullopt);

    const auto plain = document->body()->children()->item(1);
    EXPECT_EQ(plain->id(), L"");
    EXPECT_EQ(plain->className(), L"");
}

TEST(HtmlDocumentTest, ChildrenAreTheDirectChildElements) {
    const auto document = platform::ParseHtml("<body>text<p>a<b>deep</b></p><!-- c --><div></div> tail</body>");
    // The text, the comment and the nested B are left out: only elements directly under the body
    // count.
    const auto children = document->body()->children();
    EXPECT_EQ(TagNames(children), (std::vector<std::wstring>{L"P", L"DIV"}));
    // An index past the end or below zero gives null, so a caller can probe for an element without
    // checking the length first.
    EXPECT_EQ(children->item(2), nullptr);
    EXPECT_EQ(children->item(-1), nullptr);
    EXPECT_EQ(children->item(1)->children()->length(), 0);
}

// Runs of white space shrink to one space and vanish at the edges of a block. Blocks start on a
// new line, paragraphs are parted by an empty one, and table cells by a tab. Text in a pre element
// keeps its spaces, and script, style and template content is left out. Line breaks are always a
// carriage return and a line feed.
TEST(HtmlDocumentTest, InnerTextReadsAsTheUserSeesIt) {
    // In the nested table case, the inner table is a block and so starts on the line after "a".
    // Its two cells are parted by a tab, a line break follows its end, and the tab before "d"
    // marks the next cell of the outer row.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"<div>  a  <b> b </b>\n\t c </div>", L"a b c"},
        {"<div><p>one</p><p>two</p></div>", L"one\r\n\r\ntwo"},
        {"<div>a<br>b<br></div>", L"a\r\nb\r\n"},
        {"<div><br>a</div>", L"\r\na"},
        {"<div><div>x</div><div> y </div></div>", L"x\r\ny"},
        {"<div>x<div>y</div>z</div>", L"x\r\ny\r\nz"},
        {"<div><ul><li>1</li><li>2</li></ul>after</div>", L"1\r\n2\r\nafter"},
        {"<div>pre:<pre>a\n  b  </pre></div>", L"pre:\r\na\r\n  b  "},
        {"<div>t<script>var x = 1;</script><style>p {}</style><template>no</template>u</div>", L"tu"},
        {"<div><table><tr><td>a</td><td> b </td></tr><tr><td>c</td></tr></table></div>", L"a\tb\r\nc"},
        {"<div><table><tr><td>a<table><tr><td>b<td>c</table><td>d</table></div>", L"a\r\nb\tc\r\n\td"},
        {"<div>&lt;&amp;&nbsp;x&#12354;</div>", L"<&\u00A0x\u3042"},
        {"<div><span> lead </span><span>trail </span></div>", L"lead trail"},
        {"<div></div>", L""},
    };
    for (const auto& [html, text] : cases) {
        const auto document = platform::ParseHtml(std::string("<body>") + html + "</body>");
        EXPECT_EQ(document->body()->children()->item(0)->innerText(), text) << html;
    }
}

// A script is skipped in the text of the element around it, but gives its source when asked
// directly.
TEST(HtmlDocumentTest, InnerTextOfScriptOrPreIsItsOwnText) {
    const auto document = platform::ParseHtml("<body><script>if (a < b)\n  go();</script><pre>\nx\ny</pre></body>");
    EXPECT_EQ(document->body()->children()->item(0)->innerText(), L"if (a < b)\r\n  go();");
    // The HTML parser drops a newline that comes directly after the pre start tag, so the text
    // begins with "x".
    EXPECT_EQ(document->body()->children()->item(1)->innerText(), L"x\r\ny");
}

TEST(HtmlDocumentTest, InnerHtmlIsSerialisedWithDoubleQuotes) {
    // Markup is written from the parsed tree, not copied from the page. Names of HTML elements
    // come out in lower case and SVG names keep their capitals. A double quote is escaped inside
    // an attribute but stays plain in text, script content is not escaped at all, and br and img
    // get no end tag.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"<div><a href='x' class=y>t</a></div>", L"<a href=\"x\" class=\"y\">t</a>"},
        {"<div>a &amp; &lt;b&gt; &quot; &nbsp;</div>", L"a &amp; &lt;b&gt; \" &nbsp;"},
        {"<div><img src=\"a.png\" alt='say \"hi\" &amp; go'><br></div>",
         L"<img src=\"a.png\" alt=\"say &quot;hi&quot; &amp; go\"><br>"},
        {"<div><!-- note --><script>if (a < b && c) x();</script></div>",
         L"<!-- note --><script>if (a < b && c) x();</script>"},
        {"<div><P CLASS=k>Upper</P><Custom-Tag>c</Custom-Tag></div>",
         L"<p class=\"k\">Upper</p><custom-tag>c</custom-tag>"},
        {"<div><h3>\n  <a href=\"/w\">T</a>\n</h3></div>", L"<h3>\n  <a href=\"/w\">T</a>\n</h3>"},
        {"<div><svg viewBox='0 0 1 1'><foreignObject/></svg></div>",
         L"<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject></svg>"},
    };
    for (const auto& [html, markup] : cases) {
        const auto document = platform::ParseHtml(std::string("<body>") + html + "</body>");
        EXPECT_EQ(document->body()->children()->item(0)->innerHTML(), markup) << html;
    }
}

TEST(HtmlDocumentTest, TitleIsTheTextUnchanged) {
    // Unlike innerText, the title keeps its outer spaces. The first of two titles counts, and a
    // page without one gives an empty string.
    EXPECT_EQ(platform::ParseHtml("<title> A &amp; B  </title><p>x")->title(), L" A & B  ");
    EXPECT_EQ(platform::ParseHtml("<title>first</title><title>second</title>")->title(), L"first");
    EXPECT_EQ(platform::ParseHtml("<p>no title</p>")->title(), L"");
}

TEST(HtmlDocumentTest, BodyAndAll) {
    const auto document = platform::ParseHtml("<!-- c --><title>t</title><p>x<b>y</b></p><div></div>");
    EXPECT_EQ(document->body()->tagName(), L"BODY");
    // HTML, HEAD and BODY are listed although the page never writes them, because the parser adds
    // them. The comment before the title is not an element and does not appear.
    EXPECT_EQ(TagNames(document->all()),
              (std::vector<std::wstring>{L"HTML", L"HEAD", L"TITLE", L"BODY", L"P", L"B", L"DIV"}));
    // A frameset page has no body element, so body() gives the frameset in its place.
    EXPECT_EQ(platform::ParseHtml("<frameset><frame src=a></frameset>")->body()->tagName(), L"FRAMESET");

    const auto empty = platform::ParseHtml("");
    EXPECT_EQ(empty->body()->tagName(), L"BODY");
    EXPECT_EQ(empty->title(), L"");
}

TEST(HtmlDocumentTest, ReferencesShareOneObject) {
    const auto document = platform::ParseHtml("<body><p id=a><b>x</b></p></body>");
    const auto body = document->body();
    EXPECT_EQ(body, document->body());
    EXPECT_EQ(body->children(), body->children());
    // The paragraph is item 3 of all(), after HTML, HEAD and BODY. Both paths must lead to the
    // same object, so callers may compare references to compare elements.
    EXPECT_EQ(body->children()->item(0), document->all()->item(3));
    EXPECT_EQ(document->all(), document->all());
}

TEST(HtmlDocumentTest, ElementsKeepTheirDocumentAlive) {
    auto document = platform::ParseHtml("<title>t</title><body><p id=a class=c>one<b>two</b></p></body>");
    const auto paragraph = document->body()->children()->item(0);
    const auto all = document->all();
    // Drops the test's own reference to the document. What follows reads text, markup and children
    // that are only reached through the element and the collection still held.
    document.reset();
    EXPECT_EQ(paragraph->tagName(), L"P");
    EXPECT_EQ(paragraph->className(), L"c");
    EXPECT_EQ(paragraph->innerText(), L"onetwo");
    EXPECT_EQ(paragraph->innerHTML(), L"one<b>two</b>");
    EXPECT_EQ(paragraph->children()->item(0)->tagName(), L"B");
    EXPECT_EQ(all->item(all->length() - 1)->innerText(), L"two");
}

TEST(HtmlDocumentTest, PageTextIsUtf8WhateverItDeclares) {
    const auto document = platform::ParseHtml(ReadFixture("html/shift-jis-declared.html"));
    EXPECT_EQ(document->title(), L"番組表 – ニコニコ");
    EXPECT_EQ(document->body()->innerText(), L"予約録画");

    // 0xFF can't occur in UTF-8, and 0xC3 needs a continuation byte that the bracket is not. Each
    // bad byte becomes one replacement character, and the bracket after them is kept.
    EXPECT_EQ(platform::ParseHtml("<p>a\xFF\xC3(b")->body()->innerText(), L"a\uFFFD\uFFFD(b");
}

TEST(HtmlDocumentTest, NoScriptRuns) {
    const auto document =
        platform::ParseHtml("<body><script>document.write('<p id=made>x</p>')</script><p>kept</p></body>");
    // Had the script run, a second paragraph would stand between these two elements.
    EXPECT_EQ(TagNames(document->body()->children()), (std::vector<std::wstring>{L"SCRIPT", L"P"}));
}

std::string Repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(HtmlDocumentTest, APageAsDeepAsTheLimitIsRead) {
    // The html and body elements are two of the levels.
    constexpr std::size_t kDivs = platform::kMaxHtmlNesting - 2;
    const auto document = platform::ParseHtml("<body>" + Repeated("<div>", kDivs) + "deep");
    ASSERT_NE(document, nullptr);
    // The three extra elements are html, head and body. The head counts here but not in the
    // nesting, since it lies beside the body.
    EXPECT_EQ(document->all()->length(), static_cast<std::int32_t>(kDivs + 3));
    EXPECT_EQ(document->body()->innerText(), L"deep");
    // Each div adds 5 characters for its start tag and 6 for the end tag that the serialiser
    // supplies, and "deep" adds 4.
    EXPECT_EQ(document->body()->innerHTML().size(), kDivs * 11 + 4);
}

// As browsers do: what would nest deeper goes beside the element at the last level, in the order
// it opened, and keeps its attributes and the text before its first element.
TEST(HtmlDocumentTest, ElementsPastTheLastLevelGoBesideIt) {
    constexpr std::size_t kDivs = platform::kMaxHtmlNesting - 2;
    const auto document = platform::ParseHtml("<body>" + Repeated("<div>", kDivs) +
                                              "<p id=p>text<a id=a href=x>link<b id=b>bold</b></a></p>tail");
    ASSERT_NE(document, nullptr);
    // html, head, body, then the DIVs: the last two are at the last level but one and at the last.
    const auto all = document->all();
    ASSERT_EQ(all->length(), static_cast<std::int32_t>(kDivs + 6));
    // html, head and body take indexes 0 to 2, so the first div is item 3 and the last is item
    // kDivs + 2. This is the one before it, the parent of the last level.
    const auto beforeLast = all->item(static_cast<std::int32_t>(kDivs + 1));
    // P, A and B were nested in one another in the page, but here they are siblings of the last
    // DIV. That is why the markup of P below holds only its own text.
    EXPECT_EQ(TagNames(beforeLast->children()), (std::vector<std::wstring>{L"DIV", L"P", L"A", L"B"}));
    EXPECT_EQ(ElementById(document, L"p")->innerHTML(), L"text");
    EXPECT_EQ(ElementById(document, L"a")->innerHTML(), L"link");
    EXPECT_EQ(ElementById(document, L"a")->getAttribute(L"href"), L"x");
    EXPECT_EQ(ElementById(document, L"b")->innerText(), L"bold");
}

// Text past the last level reads in document order, at the last level or below it: text that
// follows an element an element held goes beside them both, where it came.
TEST(HtmlDocumentTest, TextPastTheLastLevelKeepsDocumentOrder) {
    // With the smaller count the paragraph itself is at the last level and only the link inside it
    // goes past. With the larger one the last div is there already, so the paragraph goes past as
    // well.
    for (const std::size_t divs : {platform::kMaxHtmlNesting - 3, platform::kMaxHtmlNesting - 2}) {
        const auto document = platform::ParseHtml("<body>" + Repeated("<div>", divs) +
                                                  "<p id=p>one <a id=a>two</a> three</p> <b>four</b> five");
        ASSERT_NE(document, nullptr) << divs;
        EXPECT_EQ(document->body()->innerText(), L"one two three four five") << divs;
        EXPECT_EQ(ElementById(document, L"a")->innerText(), L"two") << divs;
    }
}

// Sloppy pages that leave an element open around each item: every item's link and text are read,
// however deep the page would nest.
TEST(HtmlDocumentTest, PagesLeftOpenKeepEveryItem) {
    for (const LeftOpen kind : kLeftOpenKinds) {
        for (const std::size_t items : {600, 2000}) {
            const std::string page =
                "<html><head><title>left open</title></head><body>" + LeftOpenItems(kind, items, [](std::size_t i) {
                    return "<a href=\"/watch?v=" + std::to_string(i) + "\">video " + std::to_string(i) + "</a>";
                });
            const auto document = platform::ParseHtml(page);
            ASSERT_NE(document, nullptr) << LeftOpenName(kind) << " " << items;
            EXPECT_EQ(document->title(), L"left open");
            std::set<std::wstring> links;
            const auto all = document->all();
            for (std::int32_t i = 0; i < all->length(); ++i) {
                // Elements without the attribute give no value and are skipped, so the set holds
                // only links.
                if (const auto href = all->item(i)->getAttribute(L"href")) links.insert(*href);
            }
            // Each item has its own number in its link, so the set reaches this size only if none
            // is lost or merged.
            EXPECT_EQ(links.size(), items) << LeftOpenName(kind) << " " << items;
            const std::wstring text = document->body()->innerText();
            // The links were checked in full, while the text is sampled at the first, middle and
            // last item: 0, 300 and 599 of 600.
            for (const std::size_t i : {std::size_t{0}, items / 2, items - 1}) {
                EXPECT_NE(text.find(L"video " + std::to_wstring(i)), std::wstring::npos)
                    << LeftOpenName(kind) << " " << items << ": " << i;
            }
        }
    }
}

// Links written without their end tags close one another: the page is shallow however many.
TEST(HtmlDocumentTest, LinksLeftOpenAreRead) {
    std::string page = "<body>";
    // A new link start tag ends the link still open, so these become siblings and the nesting
    // limit plays no part.
    for (int i = 0; i < 600; ++i) page += "<a href=\"/watch?v=" + std::to_string(i) + "\">video " + std::to_string(i);
    const auto document = platform::ParseHtml(page);
    ASSERT_NE(document, nullptr);
    std::set<std::wstring> links;
    const auto all = document->all();
    for (std::int32_t i = 0; i < all->length(); ++i) {
        if (const auto href = all->item(i)->getAttribute(L"href")) links.insert(*href);
    }
    EXPECT_EQ(links.size(), 600u);
    EXPECT_TRUE(links.count(L"/watch?v=599"));
}

// Going past the last level is not refused by itself, as the tests above show, but a page this
// deep gives no document at all.
TEST(HtmlDocumentTest, AMillionNestedElementsAreUnreadable) {
    const std::string page = "<html><body>" + Repeated("<span>", 1000000) + "x";
    EXPECT_EQ(platform::ParseHtml(page), nullptr);
}

// Pages whose tags close each other without end tags, or leave them out, many times over: read,
// whether they end shallow or would nest as deep as the tags' count.
TEST(HtmlDocumentTest, NestingFollowsHowElementsClose) {
    constexpr std::size_t kTimes = 3000;
    // Each string repeats one round of tags 3000 times. A closing slash is ignored on a div, so
    // those in the second group nest, while path and g inside the svg end at theirs.
    const std::string pages[] = {
        // Shallow however long.
        "<table>" + Repeated("<tr><td>cell<td><b>bold</b>", kTimes) + "</table>",
        "<ul>" + Repeated("<li>item <a href=\"x\">link</a>", kTimes) + "</ul>",
        "<dl>" + Repeated("<dt>term<dd>definition", kTimes) + "</dl>",
        Repeated("<p>paragraph <font size=2>small", kTimes),
        "<select>" + Repeated("<option>choice", kTimes) + "</select>",
        Repeated("<h2>one<h3>two", kTimes),
        Repeated("<script>document.write('<div><span>');</script><style>p > a {}</style><!-- <div> -->", kTimes),
        Repeated("<div title='<div>'><br/><img src=x><input></div>", kTimes),
        "<svg>" + Repeated("<path d='M0'/><g/>", kTimes) + "</svg>",
        Repeated("<span>a</span><div>b</div><p>c</p>", kTimes),
        Repeated("<html><head><body>", kTimes),
        // As deep as the tags' count, or deeper.
        Repeated("<div/>", kTimes),
        Repeated("<span><div></span>", kTimes),
        Repeated("<form><div></form>", kTimes),
        Repeated("<div><table><tr><td></div>", kTimes),
        Repeated("<svg><p><div/>", kTimes),
        Repeated("<svg><style><g>", kTimes),
        Repeated("<noscript><div>", kTimes),
        Repeated("<b><div></b>", kTimes),
        Repeated("<a><div><a>", kTimes),
        Repeated("<optgroup><optgroup>", kTimes),
        Repeated("<frameset><iframe>", kTimes),
        Repeated("<template><table>", kTimes),
        Repeated("<template><select><tbody><plaintext>", kTimes),
        Repeated("<optgroup><p><isindex>", kTimes),
        Repeated("<table><tr><td><math><annotation-xml><colgroup><dd>", kTimes),
        Repeated("<math><annotation-xml encoding='text/html'><div>", kTimes),
        Repeated("</title><svg><title><i><svg>", kTimes),
    };
    for (const std::string& page : pages) EXPECT_NE(platform::ParseHtml(page), nullptr) << page.substr(0, 60);
    // Formatting elements closed by a block open again in each round, one level more each time.
    std::string reopened;
    // The block's end closes the b, but the parser opens it again for the "x", and the next
    // round's div goes inside it. After two rounds the second b lies within the first. The ids
    // differ because the parser keeps at most three identical formatting elements to open again,
    // which would stop the growth.
    for (std::size_t i = 0; i < kTimes; ++i) reopened += "<div><b id=" + std::to_string(i) + "></div>x";
    const auto document = platform::ParseHtml(reopened);
    ASSERT_NE(document, nullptr);
    const std::wstring text = document->body()->innerText();
    // The letter x occurs only in the text, once a round, so the count shows that no round's text
    // was lost at any depth.
    EXPECT_EQ(std::count(text.begin(), text.end(), L'x'), static_cast<std::ptrdiff_t>(kTimes));
}

}  // namespace
