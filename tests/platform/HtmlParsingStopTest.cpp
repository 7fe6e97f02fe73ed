// StopHtmlParsing, in a program of its own: after it every parse of the process answers empty.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/html/HtmlDocument.h"

namespace {

using namespace std::chrono_literals;

// A parse that would take the reader its whole CPU limit (2 s) ends within a second of the stop,
// so a thread parsing at the program's end holds the end no longer.
TEST(HtmlParsingStopTest, AParseUnderWayEndsAtOnceAndLaterOnesAnswerEmpty) {
    std::string deep = "<body>";
    while (deep.size() < 4 * 1024 * 1024) deep += "<div>";
    TComInterface<IHTMLDocument2> parsed = platform::ParseHtml("<p>x");
    ASSERT_NE(parsed, nullptr);
    std::thread parsing([&] { parsed = platform::ParseHtml(deep); });
    std::this_thread::sleep_for(300ms);

    const auto stop = std::chrono::steady_clock::now();
    platform::StopHtmlParsing();
    parsing.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, 1s);
    EXPECT_EQ(parsed, nullptr);
    EXPECT_EQ(platform::ParseHtml("<p>x"), nullptr);
}

}  // namespace
