/*
 * Captures what the loggers write to the standard output and to the trace file, and compares it
 * byte for byte. The fixture points both at files in the temporary folder before a test logs, and
 * Output ends the capture before reading the file. The tests cover encoding, the marking of report
 * lines, the length limits, loggers that no longer exist, and the debug trace with its timestamps.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/debug/DebugTrace.h"
#include "recorder/log/ConsoleLogger.h"
#include "recorder/log/DebugTrace.h"
#include "recorder/log/UnicodeLogger.h"
#include "tests/recorder/Utf16Le.h"
#include "tests/support/CapturedStdOut.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScratchFolder.h"

using namespace std::string_literals;

namespace {

// UTF-16LE as raw bytes, because the captured output is compared as a byte string.
const std::string kCrLf = Utf16Le(u"\r\n");

// Sends the standard output into a file while a test logs, and the debug trace into another.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTextFile(trace, "");  // the trace sink keeps the file open, appending
        setenv(platform::kTraceFileVariable, trace.c_str(), 1);
        capture.emplace(output);
    }

    void TearDown() override { Restore(); }

    // Runs twice when a test calls Output, as TearDown follows; emptying an empty optional and
    // unsetting an absent variable do nothing.
    void Restore() {
        capture.reset();
        unsetenv(platform::kTraceFileVariable);
    }

    // What reached the standard output; ends the capture.
    std::string Output() {
        Restore();
        return ReadTextFile(output);
    }

    std::string output = std::string(std::getenv("TMPDIR")) + "/stdout";
    std::string trace = std::string(std::getenv("TMPDIR")) + "/trace";
    std::optional<CapturedStdOut> capture;
    ManualClock clock;  // local time 09:30:05.499
};

TEST_F(LoggerTest, UnicodeLoggerWritesUtf16LeLines) {
    const auto logger = std::make_shared<UnicodeLogger>();
    WriteLog(logger, "URL: %s", "http://example.com/\xE7\x94\xBB");  // UTF-8 in a narrow line
    WriteLog(logger, "%s", "\x41\xC3\x28|\xFF|\xF0\x9F\x98\x80");    // repaired as Utf8ToWide does
    WriteLog(logger, L"%d\u9332\n2", 1);                             // a line break inside
    WriteLog(logger, L"%ls", std::wstring(1, wchar_t(0x1F600)));
    // The damaged bytes come out differently: C3 without its continuation byte becomes the
    // character U+00C3, while FF becomes a question mark. U+1F600 takes two units, D83D DE00,
    // whether it came from UTF-8 or from one wide character. The break inside the third message
    // stays a bare "\n", and only the end of a message gets "\r\n".
    const std::string expected = Utf16Le(u"URL: http://example.com/") + "\x3B\x75" + kCrLf + Utf16Le(u"A") +
                                 "\xC3\x00"s + Utf16Le(u"(|?|") + "\x3D\xD8\x00\xDE"s + kCrLf + Utf16Le(u"1") +
                                 "\x32\x93" + Utf16Le(u"\n2") + kCrLf + "\x3D\xD8\x00\xDE"s + kCrLf;
    EXPECT_EQ(Output(), expected);
    EXPECT_EQ(ReadTextFile(trace), "") << "the Unicode log goes nowhere else";
}

TEST_F(LoggerTest, OnlyReportLinesBeginWithAnExclamationMark) {
    const auto logger = std::make_shared<UnicodeLogger>();
    // An ordinary message gets a space before an exclamation mark that starts a line, whether at
    // its beginning or after "\n" or "\r". That keeps text from outside from passing for a report.
    WriteLog(logger, "%s", "! size:1 time:2");
    WriteLog(logger, L"%ls", L"dump\n! title:\"x\"\r!\n!");
    WriteReport(logger, "! size:%I64d time:%d", 123456789012345LL, 20);
    // A report keeps its own first mark, but a line break inside a value does not start another
    // report: the mark after it is set off by a space.
    WriteReport(logger, "! title:%s", "\"two\n! size:9 time:9\"");
    const std::string expected = Utf16Le(u" ! size:1 time:2") + kCrLf + Utf16Le(u"dump\n ! title:\"x\"\r !\n !") +
                                 kCrLf + Utf16Le(u"! size:123456789012345 time:20") + kCrLf +
                                 Utf16Le(u"! title:\"two\n ! size:9 time:9\"") + kCrLf;
    EXPECT_EQ(Output(), expected);
}

TEST_F(LoggerTest, MessagesKeepTheirBufferSizeButReportsAreNeverCut) {
    const auto logger = std::make_shared<ConsoleLogger>();
    std::string threeByte;
    for (int i = 0; i < 2000; ++i) threeByte += "\xE3\x81\x82";
    // The limit is 4095 bytes and a character is never split. Here 4095 / 3 fits exactly; with the
    // leading x, 4094 bytes remain, room for 1364 characters, and the two spare bytes stay unused.
    WriteLog(logger, "%s", threeByte);   // 4095 bytes = 1365 characters
    WriteLog(logger, "x%s", threeByte);  // 1 + 1364 characters = 4093 bytes
    std::string fourByte;
    for (int i = 0; i < 1100; ++i) fourByte += "\xF0\x9F\x98\x80";
    WriteLog(logger, "x%s", fourByte);                                // 1 + 1023 characters = 4093 bytes
    WriteLog(logger, "%s", std::string(5000, '\x80'));                // no sequence: 4095 bytes
    // Wide messages are limited to 2047 UTF-16 units rather than bytes, so with the leading w,
    // 2046 units hold 1023 surrogate pairs.
    WriteLog(logger, L"%ls", std::wstring(3000, L'w'));               // 2047 units
    WriteLog(logger, L"w%ls", std::wstring(1500, wchar_t(0x1F600)));  // 1 + 1023 pairs = 2047 units
    WriteReport(logger, "! title:%s", std::string(5000, 'r'));
    std::string expected = threeByte.substr(0, 4095) + "\n" + "x" + threeByte.substr(0, 4092) + "\n" + "x" +
                           fourByte.substr(0, 4092) + "\n" + std::string(4095, '\x80') + "\n" + std::string(2047, 'w') +
                           "\n" + "w";
    for (int i = 0; i < 1023; ++i) expected += "\xF0\x9F\x98\x80";
    expected += "\n! title:" + std::string(5000, 'r') + "\n";
    const std::string output = Output();
    EXPECT_EQ(output.size(), expected.size());
    // Compared as a truth value, so that a failure does not print many kilobytes of text.
    EXPECT_TRUE(output == expected);
}

TEST_F(LoggerTest, ConsoleLoggerWritesTheCodePageAndCopiesToTheTrace) {
    const auto logger = std::make_shared<ConsoleLogger>();
    WriteLog(logger, L"\u30C0\u30A6\u30F3\u30ED\u30FC\u30C9%d", 1);
    // Unlike the Unicode logger, this one passes a narrow line through unrepaired, and the FF byte
    // reaches both the console and the trace.
    WriteLog(logger, "raw \xFF bytes");
    EXPECT_EQ(Output(),
              "\xE3\x83\x80\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89"
              "1\nraw \xFF bytes\n");
    EXPECT_EQ(ReadTextFile(trace),
              "[09:30:05.499] [LOG] \xE3\x83\x80\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89"
              "1\n"
              "[09:30:05.499] [LOG] raw \xFF bytes\n");
}

TEST_F(LoggerTest, AGoneLoggerDropsMessages) {
    std::weak_ptr<ILogger> weak;
    {
        // The only owner; when this block ends the weak pointer expires, and the calls after it
        // have no logger to reach.
        const auto logger = std::make_shared<UnicodeLogger>();
        weak = logger;
        WriteLog(weak, "kept");
    }
    WriteLog(weak, "dropped");
    WriteLog(weak, L"dropped");
    WriteReport(weak, "! dropped");
    EXPECT_EQ(Output(), Utf16Le(u"kept") + kCrLf);
}

TEST_F(LoggerTest, DebugTracesGoToTheTraceOnlyWithTheTime) {
    // Replaces part of the clock's time. Minutes and seconds keep their values, and 5 milliseconds
    // are padded to 005.
    clock.local.Hour = 7;
    clock.local.Milliseconds = 5;
    DebugTrace("[RTMP] << [%d] Audio [size:%d]", 4, 1024);
    DebugTraceW(L"%s", L"\u9332\u753B");
    DebugTrace("%s", std::string(200000, 'z'));
    const std::string lines = ReadTextFile(trace);
    EXPECT_EQ(Output(), "");
    const std::string head =
        "[07:30:05.005] [RTMP] << [4] Audio [size:1024]\n[07:30:05.005] \xE9\x8C\xB2\xE7\x94\xBB\n";
    EXPECT_EQ(lines.substr(0, head.size()), head);
    // Of 200000 characters 102399 remain; the time in front is not counted against that limit.
    EXPECT_TRUE(lines.substr(head.size()) == "[07:30:05.005] " + std::string(102399, 'z') + "\n")
        << "cut to the buffer";
}

}  // namespace
