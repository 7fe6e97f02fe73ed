/*
 * Checks the XML wrapper: loading wide text, selecting nodes by XPath or child name, and reading
 * their text and attributes. Missing things read as empty, a failed load leaves the document empty
 * with the parser's message, and a bad XPath raises an exception. Several tests hold the parser to
 * the given text alone, so that entities declared in it neither expand nor cause a fetch. Nodes
 * share ownership of the tree they came from and can outlive the document object.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text/Encoding.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/Fixtures.h"

namespace {

platform::XmlDocument Load(const std::string& utf8) {
    platform::XmlDocument document;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(document.loadXML(platform::Utf8ToWide(utf8))) << utf8;
    return document;
}

TEST(XmlDocumentTest, SelectsNodesAndReadsTheirTexts) {
    const platform::XmlDocument document = Load(ReadFixture("xml/player-status.xml"));
    const platform::XmlNode root = document.selectSingleNode(L"/getplayerstatus");
    ASSERT_TRUE(root);
    EXPECT_EQ(root.getAttribute(L"status"), L"ok");
    // A missing attribute has no value, which differs from an attribute that is present but empty.
    EXPECT_EQ(root.getAttribute(L"missing"), std::nullopt);
    EXPECT_EQ(document.documentElement().getAttribute(L"time"), L"1234");

    EXPECT_EQ(document.selectSingleNode(L"/getplayerstatus/stream/title").text(), L"番組 & タイトル");
    EXPECT_EQ(root.selectSingleNode(L"stream/contents_list/contents[@id='main']").text(),
              L"rtmp:rtmp://example.test/app,stream");
    EXPECT_EQ(root.childNode(L"stream").childNode(L"title").text(), L"番組 & タイトル");
    // childNode looks at direct children only; the title lies one level deeper, under stream.
    EXPECT_FALSE(root.childNode(L"title"));

    const auto ques = document.selectNodes(L"/getplayerstatus/stream/quesheet/que");
    ASSERT_EQ(ques.size(), 2u);
    EXPECT_EQ(ques[0].text(), L"/publish lv1 /content/a.mp4");
    EXPECT_EQ(ques[1].getAttribute(L"vpos"), L"x");
    // XPath counts from 1, so que[2] is ques[1] above. An attribute can be selected as a node, and
    // its text is its value.
    EXPECT_EQ(document.selectSingleNode(L"//que[2]/@vpos").text(), L"x");
}

TEST(XmlDocumentTest, MissingNodesReadAsEmpty) {
    const platform::XmlDocument document = Load("<a><b/></a>");
    // The path matches nothing and gives an empty node. Each read on it below gives an empty
    // result, so calls can be chained without a check at each step.
    const platform::XmlNode missing = document.selectSingleNode(L"/nicolive_api/error/code");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.text(), L"");
    EXPECT_EQ(missing.getAttribute(L"x"), std::nullopt);
    EXPECT_FALSE(missing.childNode(L"b"));
    EXPECT_TRUE(missing.selectNodes(L"*").empty());
    EXPECT_TRUE(document.selectNodes(L"/a/c").empty());
    EXPECT_EQ(document.selectSingleNode(L"/a/b").text(), L"");

    const platform::XmlDocument unloaded;
    EXPECT_FALSE(unloaded.documentElement());
    EXPECT_TRUE(unloaded.selectNodes(L"/a").empty());
}

TEST(XmlDocumentTest, TextLosesTheWhiteSpaceAtItsEndsOnly) {
    // The text of all descendants is joined first and trimmed after: the first case joins to "\n
    // x \n  y  z\n" and loses only its outer white space. White space inside CDATA is kept even at
    // the ends, and so are the no-break and ideographic spaces, which XML does not count as white
    // space.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"<a>\n  <b> x </b>\n  <c>y  z</c>\n</a>", L"x \n  y  z"},
        {"<a>  <![CDATA[  raw < text  ]]>  </a>", L"  raw < text  "},
        {"<a>one<!-- note --><?pi data?>two</a>", L"onetwo"},
        {"<a>\t\r\n</a>", L""},
        {"<a>\u00A0kept\u3000</a>", L"\u00A0kept\u3000"},
    };
    for (const auto& [xml, text] : cases) EXPECT_EQ(Load(xml).documentElement().text(), text) << xml;
}

TEST(XmlDocumentTest, PredefinedEntitiesAndCharacterReferencesDecode) {
    const platform::XmlDocument document =
        Load("<a v='&lt;&#x3042;&amp;&quot;'>&lt;&#x3042;&#12354;&amp;&gt;&apos;</a>");
    EXPECT_EQ(document.documentElement().text(), L"<\u3042\u3042&>'");
    EXPECT_EQ(document.documentElement().getAttribute(L"v"), L"<\u3042&\"");
}

TEST(XmlDocumentTest, DeclaredEntitiesAreNeverExpanded) {
    const platform::XmlDocument document = Load(ReadFixture("xml/nested-entities.xml"));
    const platform::XmlNode root = document.documentElement();
    // References to declared entities vanish from the text, while predefined ones and character
    // references still decode.
    EXPECT_EQ(root.text(), L"<\u3042&>");
    EXPECT_EQ(root.getAttribute(L"x"), L"<\u3042");
    EXPECT_EQ(root.childNode(L"v").text(), L"");
    // Queries through XPath check the tree itself, so an expansion that text() merely hid would
    // still be found.
    EXPECT_TRUE(document.selectNodes(L"//*[contains(., 'aaa')] | //@*[contains(., 'aaa')]").empty());
    EXPECT_EQ(document.selectNodes(L"//*[string-length(.) < 10]").size(), 3u);
}

TEST(XmlDocumentTest, NothingIsFetched) {
    // The three entities would come from an outside DTD, a local file and a network address.
    // Loading still succeeds, and each reference reads as nothing.
    const std::string xml = "<!DOCTYPE r SYSTEM \"file://" + FixturePath("xml/external.dtd") +
                            "\" [\n<!ENTITY outside SYSTEM \"file://" + FixturePath("xml/external-entity.txt") +
                            "\">\n<!ENTITY net SYSTEM \"http://127.0.0.1:9/entity\">\n]>\n"
                            "<r>&fromdtd;&outside;&net;kept</r>";
    const platform::XmlDocument document = Load(xml);
    EXPECT_EQ(document.documentElement().text(), L"kept");
}

TEST(XmlDocumentTest, AnEntityBombStaysSmall) {
    std::string xml = "<!DOCTYPE b [<!ENTITY e0 \"lol\">";
    // Each entity names the one before it ten times, so e9 would expand to a billion copies of
    // "lol", three billion characters.
    for (int i = 1; i <= 9; ++i) {
        xml += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) xml += "&e" + std::to_string(i - 1) + ";";
        xml += "\">";
    }
    xml += "]><b a='&e9;'>&e9;&e9;x</b>";
    const platform::XmlNode root = Load(xml).documentElement();
    EXPECT_EQ(root.text(), L"x");
    EXPECT_EQ(root.getAttribute(L"a"), L"");
    // The root's string value is the single "x", so any expansion visible to XPath would make it
    // match.
    EXPECT_EQ(root.selectNodes(L"self::*[string-length(.) > 1 or string-length(@a) > 0]").size(), 0u);
}

TEST(XmlDocumentTest, BadInputFailsQuietly) {
    platform::XmlDocument document;
    // Loaded first so that the failing loads below have a tree to discard.
    ASSERT_TRUE(document.loadXML(L"<a><b>x</b></a>"));
    // libxml2 prints its errors to stderr unless told otherwise; the capture covers parsing and
    // XPath alike.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(document.loadXML(L"<a><b></a>"));
    EXPECT_FALSE(document.loadXML(L""));
    EXPECT_FALSE(document.documentElement());

    ASSERT_TRUE(document.loadXML(L"<a><b>x</b></a>"));
    // A syntax error, a number, a string and an unknown function: an expression that is valid but
    // does not yield nodes is refused too.
    for (const wchar_t* xpath : {L"/a[", L"count(/a)", L"string(/a)", L"undefined-function(/a)"}) {
        try {
            document.selectNodes(xpath);
            ADD_FAILURE() << xpath;
        } catch (const platform::EXmlError& error) {
            EXPECT_NE(error.Message.find("Invalid XPath"), std::string::npos);
        }
    }
    EXPECT_THROW(document.selectSingleNode(L"]]"), platform::EXmlError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XmlDocumentTest, AFailedLoadKeepsTheParsersMessage) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    std::string deep;
    // 300 open tags exceed the parser's depth limit of 256, so this fails for its depth before the
    // missing end tags matter.
    for (int i = 0; i < 300; ++i) deep += "<a>";
    for (const Case& c : {Case{"not XML", "url=http%3A%2F%2Fexample.test", "Start tag expected, '<' not found"},
                          Case{"empty", "", "Document is empty"},
                          Case{"mismatched", "<a><b></a>", "Opening and ending tag mismatch: b line 1 and a"},
                          Case{"too deep", deep, "Excessive depth in document: 256 use XML_PARSE_HUGE option"}}) {
        platform::XmlDocument document;
        // A successful load first, so the empty root checked at the end shows that failure clears
        // the earlier tree.
        ASSERT_TRUE(document.loadXML(L"<ok/>"));
        EXPECT_FALSE(document.loadXML(platform::Utf8ToWide(c.text))) << c.name;
        EXPECT_EQ(document.parseError(), c.message) << c.name;
        try {
            // The raising variant must carry the same message as parseError.
            platform::LoadXmlOrRaise(document, platform::Utf8ToWide(c.text));
            ADD_FAILURE() << c.name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, c.message) << c.name;
        }
        EXPECT_FALSE(document.documentElement()) << c.name;
    }
    platform::XmlDocument document;
    // Leaves a message behind, which the successful load that follows must clear.
    EXPECT_FALSE(document.loadXML(L"<a>"));
    platform::LoadXmlOrRaise(document, L"<a>x</a>");
    EXPECT_EQ(document.parseError(), "");
    EXPECT_EQ(document.documentElement().text(), L"x");
}

TEST(XmlDocumentTest, TheTextDecidesTheEncoding) {
    // The text is already decoded when it reaches the parser, so the EUC-JP declaration must be
    // ignored, and the byte order mark must not get in the way.
    const platform::XmlDocument document = Load("\xEF\xBB\xBF<?xml version='1.0' encoding='EUC-JP'?><a>日本</a>");
    EXPECT_EQ(document.documentElement().text(), L"日本");
    EXPECT_EQ(Load("<a>\xE3\x81\x82</a>").documentElement().text(), L"\u3042");
}

TEST(XmlDocumentTest, NodesKeepTheirDocumentAlive) {
    platform::XmlNode title;
    std::vector<platform::XmlNode> namespaces;
    {
        platform::XmlDocument document = Load("<a xmlns:x='urn:x'><title>kept</title></a>");
        title = document.selectSingleNode(L"/a/title");
        // libxml2 makes namespace nodes for the query result and not as part of the tree, so they
        // cannot be kept like other nodes and are left out.
        namespaces = document.selectNodes(L"/a/namespace::*");
        // Loading again gives the document a new tree; the title still holds the old one.
        ASSERT_TRUE(document.loadXML(L"<other/>"));
        EXPECT_EQ(title.text(), L"kept");
    }
    EXPECT_EQ(title.text(), L"kept");
    EXPECT_TRUE(namespaces.empty());
}

}  // namespace
