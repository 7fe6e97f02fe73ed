// The recording's files and the report lines that name them, read back by the main program's
// report parser as it reads the recorder's output.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/tasks/RecParser.h"
#include "platform/text/Encoding.h"
#include "recorder/flv/FLVError.h"
#include "recorder/log/QuoteReportValue.h"
#include "recorder/log/UnicodeLogger.h"
#include "recorder/rtmp/FileTitle.h"
#include "tests/recorder/RtmpSession.h"
#include "tests/recorder/ScriptedPeer.h"
#include "tests/recorder/Utf16Le.h"
#include "tests/support/CapturedStdOut.h"
#include "tests/support/ManualClock.h"

using boost::asio::awaitable;
using platform::Utf8ToWide;
using platform::WideToUtf8;

namespace {

std::size_t Utf8Size(const std::wstring& text) { return WideToUtf8(text).size(); }

using RecordingOutput = RtmpSession;

// The name is taken without the spaces around the title, including the wide space U+3000. Opening
// three times gives "My Show", "(1)" and "(2)", and each new opening closes the file before it.
// The second client gets "(3)" because the names are checked against the files in the folder, not
// against a counter in the client.
TEST_F(RecordingOutput, NamesFilesAfterTheTrimmedTitleAndNeverReusesOne) {
    auto client = MakeClient({.Port = "1"});
    const std::wstring prefix = Utf8ToWide(folder.path()) + L"/";
    for (int i = 0; i < 3; ++i) client->OpenOutputFile(L"  My Show \u3000");
    auto other = MakeClient({.Port = "1"});
    other->OpenOutputFile(L"My Show");

    EXPECT_EQ(client->OutputFilePath(), prefix + L"My Show(2).flv");
    EXPECT_EQ(other->OutputFilePath(), prefix + L"My Show(3).flv") << "the first client still writes (2)";
    for (const char* name : {"My Show.flv", "My Show(1).flv"}) {
        const FlvFile file = ReadFlvFile(folder / name);
        EXPECT_TRUE(file.Valid) << name << " was closed with its header";
        EXPECT_EQ(file.Flags, 0);
        EXPECT_TRUE(file.Tags.empty());
    }

    const std::string path = folder.path() + "/My Show.flv";
    const std::vector<std::string> firstFile = {"タイトル: My Show", "! title:\"My Show\"", "出力ファイル: " + path,
                                                "! file_path:\"" + path + "\""};
    auto lines = logger->Lines();
    // Each opened file logs four lines, a readable one and a report for the title and then for the
    // path; only those of the first file are compared.
    lines.resize(4);
    EXPECT_EQ(lines, firstFile);
}

TEST_F(RecordingOutput, ALongTitleIsCutToFitAFileName) {
    auto client = MakeClient({.Port = "1"});
    std::wstring title;
    for (int i = 0; i < 100; ++i) title += L"録";  // 300 bytes
    client->OpenOutputFile(title);
    client->OpenOutputFile(title);
    const std::wstring name = client->OutputFilePath().substr(client->OutputFilePath().rfind(L'/') + 1);
    // The limit counts UTF-8 bytes, and characters are never split: 79 take 237 bytes and an 80th
    // would make 240. With the 7 bytes of "(1).flv" the name has 244 bytes, under the usual limit
    // of 255 for a file name.
    EXPECT_EQ(name, title.substr(0, 79) + L"(1).flv")
        << "79 characters of 3 bytes fit into " << rtmp::kMaxFileTitleBytes;
    EXPECT_LE(Utf8Size(name), 255u);
    EXPECT_TRUE(logger->Contains(WideToUtf8(L"! title:\"" + title + L"\""))) << "the report keeps the whole title";
}

// Characters that file names can't hold on some systems become wide look-alikes, and line breaks,
// tabs and NUL become spaces, with "\r\n" giving just one. An empty title becomes "_". In the last
// case 200 letters plus nine 4-byte characters make 236 bytes, and a tenth would pass the limit.
// The explicit length 8 keeps the text after the NUL, where a plain literal would end.
TEST_F(RecordingOutput, FileTitles) {
    const struct {
        std::wstring title;
        std::wstring expected;
    } cases[] = {
        {L"a/b:c*d?e\"f<g>h|i\\j", L"a\uFF0Fb\uFF1Ac\uFF0Ad\uFF1Fe\u201Df\uFF1Cg\uFF1Eh\uFF5Ci\uFFE5j"},
        {L"one\r\ntwo\nthree\rfour\tfive", L"one two three four five"},
        {std::wstring(L"nul\0here", 8), L"nul here"},
        {L"", L"_"},
        {L".hidden", L".hidden"},
        {std::wstring(300, L'a'), std::wstring(rtmp::kMaxFileTitleBytes, L'a')},
        {std::wstring(200, L'a') + std::wstring(30, wchar_t(0x1F600)),
         std::wstring(200, L'a') + std::wstring(9, wchar_t(0x1F600))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtmp::MakeFileTitle(c.title), c.expected) << WideToUtf8(c.title);
    }
}

TEST_F(RecordingOutput, QuotedValues) {
    EXPECT_EQ(QuoteReportValue(L"My Show"), L"\"My Show\"");
    EXPECT_EQ(QuoteReportValue(L"Say \"hi\""), L"\"Say \\\"hi\\\"\"");
    EXPECT_EQ(QuoteReportValue(L"D:\\rec\\"), L"\"D:\\\\rec\\\\\"");
    // For the input \" the backslash is doubled first and then the quote gets its own. The other
    // way round, the backslash added for the quote would be doubled as well, leaving the quote
    // bare and ending the value early.
    EXPECT_EQ(QuoteReportValue(L"\\\""), L"\"\\\\\\\"\"") << "backslashes first, then quotes";
    // "\r\n" is one line break, but "\n\r" is two. The breaks are written as a backslash and "n",
    // so a value never spreads over several report lines.
    EXPECT_EQ(QuoteReportValue(L"a\r\nb\nc\rd\n\re"), L"\"a\\nb\\nc\\nd\\n\\ne\"");
}

// A round trip from the title through the recorder's output to the main program's parser. The
// sixth title holds a line break and a complete progress report; if the break were written raw,
// the parser would take the rest for a real report and set Size to 1.
TEST_F(RecordingOutput, TheMainProgramReadsEveryTitleAndPathBack) {
    const std::vector<std::wstring> titles = {
        L"  My Show  ",
        L"Say \"hi\"",
        L"back\\slash\\",
        L"Live: part 1",
        L"two\r\nlines\nand\rmore",
        L"x\n! size:1 time:2",
        std::wstring(120, L'録'),
        L"",
    };
    const std::string outputPath = folder / "stdout";
    std::vector<std::wstring> paths;
    {
        auto unicodeLogger = std::make_shared<UnicodeLogger>();
        auto client = MakeClient({.Port = "1"});
        client->SetLogger(unicodeLogger);
        // Captures standard output only inside this block, so the output file is complete before
        // it is read below.
        CapturedStdOut capture(outputPath);
        for (const std::wstring& title : titles) {
            client->OpenOutputFile(title);
            paths.push_back(client->OutputFilePath());
        }
    }
    TRecParser reader(Utf8ToWide(folder.path()));
    for (const std::wstring& line : Utf16Lines(ReadTextFile(outputPath))) reader.ParseLine(line);

    ASSERT_EQ(reader.Files.size(), titles.size());
    EXPECT_EQ(reader.Size, 0u) << "nothing forged a progress report";
    for (std::size_t i = 0; i < titles.size(); ++i) {
        std::wstring expected = titles[i];
        // Works out the expected title by hand: outer spaces go, then line breaks become "\n". For
        // an empty title the search gives npos and substr starts at the end; in the erase below,
        // npos + 1 wraps to 0 and the text stays empty.
        expected =
            expected.substr(expected.find_first_not_of(L' ') == std::wstring::npos ? expected.size()
                                                                                   : expected.find_first_not_of(L' '));
        expected.erase(expected.find_last_not_of(L' ') + 1);
        // Pairs must be replaced before single "\r" characters, otherwise each "\r\n" would turn
        // into two line breaks.
        for (std::size_t p; (p = expected.find(L"\r\n")) != std::wstring::npos;) expected.replace(p, 2, L"\n");
        std::replace(expected.begin(), expected.end(), L'\r', L'\n');
        EXPECT_EQ(reader.Files[i].Title, expected) << i;
        EXPECT_EQ(reader.Files[i].FullPath, paths[i]) << i;
        // The 5 stands for the slash and ".flv": for "/t/My Show.flv" the size is 14 and the last
        // slash is at 2, so 14 - 2 - 5 = 7 characters, "My Show".
        EXPECT_EQ(reader.Files[i].BaseName,
                  paths[i].substr(paths[i].rfind(L'/') + 1, paths[i].size() - paths[i].rfind(L'/') - 5))
            << i;
        EXPECT_TRUE(ReadFlvFile(WideToUtf8(reader.Files[i].FullPath)).Valid) << "the path names the file";
    }
}

TEST_F(RecordingOutput, WithoutAnOutputFolderTheFileGoesIntoTheCurrentFolder) {
    const std::string previous = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back below for the tests that
    // follow.
    std::filesystem::current_path(folder.path());
    {
        // Built directly, without an output folder, because clients from MakeClient already write
        // into the test's folder. The block destroys the client, which closes the file before it
        // is read.
        TestClient client(io(), {.Port = "1"});
        client.SetLogger(logger);
        client.OpenOutputFile(L"Here");
        EXPECT_EQ(client.OutputFilePath(), L"Here.flv");
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(ReadFlvFile(folder / "Here.flv").Valid);
    EXPECT_TRUE(logger->Contains("! file_path:\"Here.flv\""));
}

TEST_F(RecordingOutput, TheOutputFolderIsTakenByteForByte) {
    // FF and 80 can't stand like this in UTF-8, so a folder name that went through wide text could
    // come out changed and the file would not be found.
    const std::string odd = folder / "not\xFF\x80utf-8";
    std::filesystem::create_directory(odd);
    {
        TestClient client(io(), {.Port = "1"});
        client.SetLogger(logger);
        client.SetOutputDirectory(odd);
        client.OpenOutputFile(L"Show");
    }
    EXPECT_TRUE(ReadFlvFile(odd + "/Show.flv").Valid);
}

TEST_F(RecordingOutput, AFolderThatCannotHoldTheFileEndsWithAnError) {
    WriteTextFile(folder / "blocked", "a file, not a folder");
    TestClient client(io(), {.Port = "1"});
    client.SetLogger(logger);
    client.SetOutputDirectory(folder / "blocked");
    try {
        client.OpenOutputFile(L"My Show");
        ADD_FAILURE() << "no error";
    } catch (const flv::EFLVError& e) {
        EXPECT_STREQ(e.what(), "Can't open file.");
    }
    // The title is reported before the file is opened and the path only after that worked, so a
    // reader of the reports can meet a title without a path.
    EXPECT_EQ(logger->Reports(), std::vector<std::string>{"! title:\"My Show\""})
        << "no path of a file that is not there";
}

// A clock that moves 400 ms each time it is read.
class SteppingClock : public ManualClock {
public:
    // Returns the time after the step, so a start at 10000 first gives 10400. Time depends only on
    // the number of reads; one more read in the client would shift the reports expected below.
    std::uint32_t TickCount() override { return tick += 400; }
};

// The first message reports at once, at 10800. The next two are 400 and 800 ms later and stay
// silent, the fourth is 1200 ms later and reports, and so on for the seventh and tenth.
TEST_F(RecordingOutput, ReportsProgressAtOnceAndThenAtMostOncePerSecond) {
    SteppingClock clock;
    clock.tick = 10000;
    ScriptedPeer peer([](PeerConnection& connection) -> awaitable<void> {
        co_await connection.StartPlaying();
        for (std::uint32_t i = 0; i < 10; ++i) co_await connection.Send(Media(8, 100 * i, Pattern(20)));
        co_await connection.Send(Status("NetStream.Play.UnpublishNotify"));
        EXPECT_TRUE(co_await connection.WaitForClose());
    });
    auto client = MakeClient({.Port = peer.Port()});
    EXPECT_NO_THROW(Record(*client));
    EXPECT_TRUE(peer.Finish());

    // The handshake reads the clock once (10400); the messages see 10800, 11200, ... and report
    // whenever more than 1000 ms have passed since the last report.
    auto reports = logger->Reports();
    // The first two reports are the title and the path; the other four are progress.
    ASSERT_EQ(reports.size(), 6u);
    // 13 bytes are the FLV header of 9 and the first previous-tag size of 4. Each tag adds an
    // 11-byte header, 20 bytes of payload and 4 for its size, so one tag makes 48 bytes and ten
    // make 363.
    const auto size = [](int tags) { return std::to_string(13 + tags * (11 + 20 + 4)); };
    EXPECT_EQ(reports[2], "! size:" + size(1) + " time:0");
    EXPECT_EQ(reports[3], "! size:" + size(4) + " time:300");
    EXPECT_EQ(reports[4], "! size:" + size(7) + " time:600");
    EXPECT_EQ(reports[5], "! size:" + size(10) + " time:900");
    EXPECT_EQ(std::filesystem::file_size(WideToUtf8(client->OutputFilePath())), std::stoul(size(10)))
        << "the file holds what the last line reports";
}

}  // namespace
