/*
 * Checks the text functions that cut the comment stream into messages and pick out the parts
 * needed. TakeMessages splits off what is complete; the other functions then look at one message
 * or one key answer and report a mismatch as false or no value.
 */
#include <gtest/gtest.h>

#include "recorder/nico/CommentMessages.h"

namespace {

using namespace std::string_literals;

TEST(CommentMessagesTest, MessagesEndInANul) {
    // The s suffix keeps the NULs in the literal. The two in a row yield an empty message, and the
    // unfinished c stays in pending until its NUL arrives.
    std::string pending = "a\0b\0\0c"s;
    EXPECT_EQ(nico::TakeMessages(pending), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(pending, "c");
    pending += "d\0"s;
    EXPECT_EQ(nico::TakeMessages(pending), (std::vector<std::string>{"cd"}));
    EXPECT_EQ(pending, "");
    EXPECT_TRUE(nico::TakeMessages(pending).empty());
}

TEST(CommentMessagesTest, ThreadAndChatElements) {
    // The whole message must be one self-closing element; a space before or after it is enough to
    // fail.
    EXPECT_TRUE(nico::IsThreadElement("<thread/>"));
    EXPECT_TRUE(nico::IsThreadElement("<thread resultcode=\"0\" last_res=\"57\"/>"));
    EXPECT_FALSE(nico::IsThreadElement("<thread a=\"1\">x</thread>"));
    EXPECT_FALSE(nico::IsThreadElement(" <thread/>"));
    EXPECT_FALSE(nico::IsThreadElement("<thread/> "));

    // The text runs to the last closing tag, so two chats in one message give one text with the
    // inner tags in it. An empty text differs from no match.
    const std::pair<std::string, std::optional<std::string>> chats[] = {
        {"<chat no=\"1\">hello</chat>", "hello"},
        {"<chat>/disconnect</chat>", "/disconnect"},
        {"<chat no=\"2\"></chat>", ""},
        {"<chat>line\nbreak</chat>", "line\nbreak"},
        {"<chat>a</chat><chat>b</chat>", "a</chat><chat>b"},
        {"<chat>unclosed", std::nullopt},
        {"<CHAT>x</CHAT>", std::nullopt},
        {"<chat_x>", std::nullopt},
    };
    for (const auto& [message, text] : chats) EXPECT_EQ(nico::ChatText(message), text) << message;
}

TEST(CommentMessagesTest, AttributeNumbers) {
    const std::string chat =
        "<chat thread=\"1\" no=\"x\" anonymity=\"1\" no=\"12\" date=\"1420070400\" premium=\"3\">"
        "no=\"99\"</chat>";
    // The first no holds no digits and is passed over, and the "no" inside anonymity does not
    // count. The search ends at 12, before the chat's text.
    EXPECT_EQ(nico::FindAttributeNumber(chat, "no"), "12");
    EXPECT_EQ(nico::FindAttributeNumber(chat, "date"), "1420070400");
    EXPECT_EQ(nico::FindAttributeNumber(chat, "premium"), "3");
    EXPECT_EQ(nico::FindAttributeNumber(chat, "mail"), std::nullopt);
    // A minus sign or a missing closing quote means no number.
    EXPECT_EQ(nico::FindAttributeNumber("<thread last_res=\"-1\"/>", "last_res"), std::nullopt);
    EXPECT_EQ(nico::FindAttributeNumber("<thread last_res=\"57", "last_res"), std::nullopt);
}

TEST(CommentMessagesTest, WaybackKeyAnswers) {
    EXPECT_EQ(nico::ParseWaybackKey("waybackkey=1420070400.abc"), "1420070400.abc");
    EXPECT_EQ(nico::ParseWaybackKey("waybackkey=a\nb"), "a\nb");
    // The key is everything after the prefix, line breaks included, but it must not be empty and
    // the prefix must come first.
    EXPECT_EQ(nico::ParseWaybackKey("waybackkey="), std::nullopt);
    EXPECT_EQ(nico::ParseWaybackKey(" waybackkey=x"), std::nullopt);
    EXPECT_EQ(nico::ParseWaybackKey("error=notlogin"), std::nullopt);
}

}  // namespace
