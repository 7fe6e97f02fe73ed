/*
 * Checks the log file's bytes for each encoding, how the stream treats files that exist, are
 * missing or are in use, and how it behaves with two writers or no room left. Tests read the file
 * while the stream is still open, so they also rely on each write reaching it at once. The
 * two-writer test replaces the file with a named pipe, whose far end is drained by a thread of its
 * own.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/tasks/LogStream.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/Exception.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchFolder.h"

namespace {

std::wstring Wide(const std::string& path) { return platform::Utf8ToWide(path); }

TEST(LogStreamTest, EachEncodingStartsWithItsMarkAndWritesItsBytes) {
    struct Case {
        TLogEncoding encoding;
        std::string mark;
        std::string written;  // of WriteW(L"ログ\r\n") and WriteA("ok")
    };
    // The UTF-16 text needs its length given, as it contains zero bytes: 6 units make 12 bytes,
    // with U+30ED stored as ED 30. An encoding value outside the known ones writes neither mark
    // nor text.
    const Case cases[] = {
        {leAnsi, "", "ログ\r\nok"},
        {leUtf8, "\xEF\xBB\xBF", "ログ\r\nok"},
        {leUtf16, "\xFF\xFE", std::string("\xED\x30\xB0\x30\r\0\n\0o\0k\0", 12)},
        {static_cast<TLogEncoding>(7), "", ""},
    };
    ScratchFolder scratch;
    for (const Case& c : cases) {
        const std::string path = scratch / ("log" + std::to_string(c.encoding) + ".txt");
        {
            TLogStream stream(Wide(path), c.encoding);
            EXPECT_EQ(ReadTextFile(path), c.mark) << "the mark alone, at once";
            stream.WriteW(L"ログ\r\n");
            stream.WriteA("ok");
            // Empty texts add no bytes, and no second mark either.
            stream.WriteA("");
            stream.WriteW(L"");
        }
        EXPECT_EQ(ReadTextFile(path), c.mark + c.written) << c.encoding;
    }
}

TEST(LogStreamTest, AnExistingFileIsEmptied) {
    ScratchFolder scratch;
    WriteTextFile(scratch / "log.txt", "old lines");
    TLogStream stream(Wide(scratch / "log.txt"), leUtf8);
    stream.WriteA("new");
    // Read before the stream closes: the 9 old bytes are gone and the new text is already there.
    EXPECT_EQ(ReadTextFile(scratch / "log.txt"), "\xEF\xBB\xBFnew");
}

TEST(LogStreamTest, AFileThatCannotBeCreatedIsReportedWithItsPath) {
    ScratchFolder scratch;
    // The folder does not exist, and the stream does not create it.
    const std::string missing = scratch / "no folder/log0000.txt";
    try {
        TLogStream stream(Wide(missing), leUtf8);
        FAIL() << "created";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "ログファイルを作成出来ません。\n" + missing);
    }
}

TEST(LogStreamTest, ASecondStreamOnTheSameFileIsRefusedWhileTheFirstIsOpen) {
    ScratchFolder scratch;
    const std::wstring path = Wide(scratch / "log.txt");
    {
        TLogStream first(path, leUtf8);
        first.WriteA("first");
        // The refusal must come before the file is emptied, or the second open would wipe the
        // first stream's text. Once the first stream is gone, the same path opens again.
        EXPECT_THROW(TLogStream(path, leUtf8), Exception);
        EXPECT_EQ(ReadTextFile(scratch / "log.txt"),
                  "\xEF\xBB\xBF"
                  "first")
            << "the refused open empties nothing";
    }
    EXPECT_NO_THROW(TLogStream(path, leUtf8));
}

// A file takes each write whole, but a pipe with a slow reader takes a long text in pieces: there
// only the stream's lock keeps the texts of two writers apart.
TEST(LogStreamTest, TextsOfTwoWritersNeverInterleave) {
    ScratchFolder scratch;
    const std::string path = scratch / "log.fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // With its reader open already, the stream's open does not wait.
    const int readEnd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    std::unique_ptr<TLogStream> stream;
    try {
        stream = std::make_unique<TLogStream>(Wide(path), leAnsi);
    } catch (const Exception& e) {
        // No thread has been started yet, so leaving here only has to close the read end.
        close(readEnd);
        FAIL() << e.Message;
    }
    // Back to blocking reads: otherwise an empty pipe would make read return -1 and end the
    // reader's loop too early.
    fcntl(readEnd, F_SETFL, 0);
    std::string content;
    // Has to run before the writers: a pipe holds a limited amount, and without a reader they
    // would block for good. The loop ends when read gives 0, once the write end is closed.
    std::thread reader([&] {
        char piece[512];
        for (ssize_t n; (n = read(readEnd, piece, sizeof piece)) > 0;)
            content.append(piece, static_cast<std::size_t>(n));
        close(readEnd);
    });

    // Both lengths are above 4096, the size up to which Linux writes to a pipe in one piece, so
    // the system itself may mix them.
    const std::string a(5000, 'a');
    const std::string b(7000, 'b');
    auto write = [&stream](const std::string& text) {
        for (int i = 0; i < 200; ++i) stream->WriteA(text + "\n");
    };
    std::thread first(write, a);
    std::thread second(write, b);
    first.join();
    second.join();
    // Closes the write end, which is what ends the reader. Joining the reader first would wait
    // forever, and closing before the writers are done would take the stream from under them.
    stream.reset();
    reader.join();

    std::size_t lines = 0;
    for (std::size_t start = 0; start < content.size(); ++lines) {
        const std::size_t end = content.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = content.substr(start, end - start);
        // A piece of one text inside the other breaks either the letters or the length of a line,
        // so comparing whole lines finds both.
        ASSERT_TRUE(line == a || line == b) << "a text was split at " << start;
        start = end + 1;
    }
    EXPECT_EQ(lines, 400u);
}

TEST(LogStreamTest, AWriteThatDoesNotFitIsReported) {
    ScratchFolder scratch;
    const std::string path = scratch / "log.txt";
    const std::string text(100, 'x');
    // The limit leaves room for the 3-byte mark and 50 of the 100 bytes of text. The first write
    // must fail with one message and a second on the same stream with another. Only then is the
    // exception passed on; any other course ends without one and makes the check false.
    EXPECT_TRUE(ThrowsUnderFileSizeLimit(3 + 50, [&] {
        TLogStream stream(Wide(path), leUtf8);
        try {
            stream.WriteA(text);
        } catch (const Exception& e) {
            if (e.Message != "ログファイルへの書き込みエラー。") return;
            try {
                stream.WriteA(text);
            } catch (const Exception& again) {
                if (again.Message == "ログファイルに書き込むことが出来ません。") throw;
            }
        }
    }));
}

}  // namespace
