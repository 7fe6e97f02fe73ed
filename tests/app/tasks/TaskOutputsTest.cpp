/*
 * Checks what happens to a task's result files: how they are named after the title, how a received
 * file is renamed with its siblings, and how results are copied to a device or the music folder.
 * Naming is tested by direct calls on a task that is not in the manager's list. The automatic
 * transfer is tested by running a task to its end with AutoCopy on, against a table of invented
 * drives. That table must be in place before the task is scheduled, since the transfer happens
 * during those steps. Failures are read from the states, the events and the task's log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/DiskSpace.h"
#include "tests/app/tasks/TaskFixture.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"

namespace {

using Files = std::vector<std::wstring>;

class TaskOutputsTest : public TaskFixture {
protected:
    // Empty files of the out folder; their full paths.
    Files Make(const std::vector<std::string>& names) {
        Files files;
        for (const std::string& name : names) {
            // The content is the file's own name, which lets a test tell later which file lies at
            // a path and how many bytes it has.
            WriteTextFile(scratch / ("out/" + name), name);
            files.push_back(Out(name));
        }
        return files;
    }
    std::wstring Out(const std::string& name) { return platform::Utf8ToWide(scratch / ("out/" + name)); }

    bool LogHas(const TTask& task, const std::string& line) {
        const auto lines = LogLines(task);
        // The whole line must match, so a text that is only part of a log line does not count.
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // A task that has been started once, so that it has a log.
    std::shared_ptr<TTask> LoggingTask(TTaskRequest request) {
        const auto task = Add(request);
        ScheduleUntilInactive(task);
        return task;
    }

    // "題名" downloaded and converted for a PSP with the automatic transfer on, run to its end.
    std::shared_ptr<TTask> AutoCopiedPspTask() {
        threads->Downloads.Default.Title = L"題名";
        TTaskRequest psp = Download();
        psp.Format.Type = ftPsp;
        // Set before the task is added, because the transfer follows the conversion in the same
        // run.
        manager.AutoCopy = true;
        return LoggingTask(psp);
    }
};

TEST_F(TaskOutputsTest, ResultsAreNamedAfterTheTitle) {
    TTask task(&manager, Download());
    Files files = Make({"guid1.mp4", "guid1.jpg"});
    // The part of each name that equals the given base is replaced by the title and the rest is
    // kept. Characters that cannot stand in a file name become their full-width forms, and the
    // list is rewritten to the new paths.
    ASSERT_TRUE(task.PlaceOutputFile(files, L"guid1", L"夜/港:灯台", L""));
    EXPECT_EQ(files, (Files{Out("夜／港：灯台.mp4"), Out("夜／港：灯台.jpg")}));

    // The same title again takes a number; nothing is replaced.
    files = Make({"guid2.mp4"});
    ASSERT_TRUE(task.PlaceOutputFile(files, L"guid2", L"夜/港:灯台", L""));
    EXPECT_EQ(files, Files{Out("夜／港：灯台(1).mp4")});
    // The first file still holds "guid1.mp4", so the second one was placed beside it and did not
    // overwrite it.
    EXPECT_EQ(ReadTextFile(scratch / "out/夜／港：灯台.mp4"), "guid1.mp4");

    files = Make({"guid3.flv"});
    // The last argument, when not empty, is added to the title in square brackets.
    ASSERT_TRUE(task.PlaceOutputFile(files, L"guid3", L"題名", L"エコノミー"));
    EXPECT_EQ(files, Files{Out("題名[エコノミー].flv")});

    Files none;
    EXPECT_TRUE(task.PlaceOutputFile(none, L"x", L"y", L""));
}

TEST_F(TaskOutputsTest, ALongTitleIsCutBetweenCharactersSoThatItsFileNamesFitWithANumber) {
    TTask task(&manager, Download());
    const auto harbours = [](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += "港";
        return text;
    };
    // 255 bytes less "(2147483647)" and the rest of each name: 79 characters of 3 bytes beside
    // ".mp4", 77 beside "_preview.jpg".
    Files files = Make({"guid1.mp4", "guid1_preview.jpg"});
    // Each name is cut by itself: 255 - 12 - 4 leaves 239 bytes, or 79 whole characters, and 255 -
    // 12 - 12 leaves 231, exactly 77. Files of one result can therefore end up with titles of
    // different lengths.
    ASSERT_TRUE(task.PlaceOutputFile(files, L"guid1", std::wstring(100, L'港'), L""));
    EXPECT_EQ(files, (Files{Out(harbours(79) + ".mp4"), Out(harbours(77) + "_preview.jpg")}));
    files = Make({"guid2.mp4"});
    ASSERT_TRUE(task.PlaceOutputFile(files, L"guid2", std::wstring(100, L'港'), L""));
    // The cut is the same as without a number, because room for the longest number was already set
    // aside.
    EXPECT_EQ(files, Files{Out(harbours(79) + "(1).mp4")});

    // A 4-byte character is never split, and control characters become "_".
    files = Make({"guid3.flv"});
    // The literal is split after \x01 because a hexadecimal escape takes in all hex digits that
    // follow, and "c" is one of them.
    ASSERT_TRUE(task.PlaceOutputFile(files, L"guid3",
                                     L"a\rb\x01"
                                     L"c" +
                                         std::wstring(100, L'\U0001F600'),
                                     L""));
    // Of the 239 bytes beside ".flv", "a_b_c" takes 5. The remaining 234 hold 58 characters of 4
    // bytes, and the 2 bytes left over stay unused.
    EXPECT_EQ(files, Files{Out("a_b_c" + [] {
                  std::string faces;
                  for (int i = 0; i < 58; ++i) faces += "\U0001F600";
                  return faces;
              }() + ".flv")});
}

TEST_F(TaskOutputsTest, AReceivedFileTakesItsNameWithItsSiblings) {
    TTask task(&manager, Download());
    // lv10.flv begins with "lv1" too but has another base name, so it must stay. A sibling is a
    // file whose name goes on with the extension right after the base.
    Make({"lv1.flv", "lv1.xml", "lv10.flv"});
    TDownloadedFileInfo info{platform::Utf8ToWide(scratch / "out/"), L"lv1", Out("lv1.flv"), L"", L"番組"};
    ASSERT_TRUE(task.StoreReceivedFile(info));
    EXPECT_TRUE(std::filesystem::exists(scratch / "out/番組.flv"));
    EXPECT_TRUE(std::filesystem::exists(scratch / "out/番組.xml"));
    EXPECT_TRUE(std::filesystem::exists(scratch / "out/lv10.flv"));
    EXPECT_EQ(info.FullPath, Out("番組.flv")) << "the record follows its file";
    EXPECT_EQ(info.BaseName, L"番組");

    // Named so already: left alone, siblings included.
    Make({"same.flv", "same.xml"});
    TDownloadedFileInfo named{platform::Utf8ToWide(scratch / "out/"), L"same", Out("same.flv"), L"", L"same"};
    ASSERT_TRUE(task.StoreReceivedFile(named));
    EXPECT_TRUE(std::filesystem::exists(scratch / "out/same.xml"));
    EXPECT_EQ(named.FullPath, Out("same.flv"));
}

TEST_F(TaskOutputsTest, OnlyWhatTheCodePageCannotHoldIsUnsafe) {
    // A lone surrogate and a value above 0x10FFFF, the last Unicode code point, cannot be encoded.
    // They are built from numbers because a literal cannot name such characters. An emoji is a
    // valid code point and passes.
    const std::pair<std::wstring, bool> cases[] = {
        {L"plain", false},
        {L"日本語の題名", false},
        {L"\U0001F600", false},
        {L"", false},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), true},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), true},
    };
    for (const auto& [text, unsafe] : cases) EXPECT_EQ(HasAnsiUnsafeChars(text), unsafe) << platform::WideToUtf8(text);
    EXPECT_EQ(ToAnsiSafeName(L"a" + std::wstring(1, static_cast<wchar_t>(0xDC00)) + L"b"), L"a_b");
    EXPECT_EQ(ToAnsiSafeName(L"日本"), L"日本");
}

TEST_F(TaskOutputsTest, NoDeviceFailsTheTransfer) {
    // An empty drive table keeps the devices of the machine running the test out of the search.
    const DriveTableScope drives(scratch / "drives", {});
    const auto task = AutoCopiedPspTask();
    EXPECT_EQ(task->State, tsError);
    // The download and the conversion succeeded, but the failed transfer decides the final state
    // and the last event.
    EXPECT_EQ(events.back(), teAutoCopyFailed);
    EXPECT_TRUE(LogHas(*task, "自動転送を行います。(PSPVIDEO)"));
    EXPECT_TRUE(LogHas(*task, "PSP、またはメモリースティックが見つかりません。"));
    EXPECT_TRUE(LogHas(*task, "自動転送に失敗しました。"));
}

TEST_F(TaskOutputsTest, APspGoesBeforeAMemoryStick) {
    // Both drives have the same files and the stick comes first in the table, so neither the
    // layout nor the order can explain the choice: the PSP is known by its model name.
    const std::vector<std::string> layout = {"PSP/", "MEMSTICK.IND"};
    const DriveTableScope drives(
        scratch / "drives",
        {{.bus = "usb", .vendor = "Generic ", .model = "Card Reader     ", .mountPoint = "a-stick", .files = layout},
         {.bus = "usb", .vendor = "Sony    ", .model = "PSP             ", .mountPoint = "b-psp", .files = layout}});
    threads->Downloads.Default.Title = L"歌";
    TTaskRequest audio = Download();
    audio.Format.Type = ftAudio;
    audio.Format.Commands = {"Custom:EncodeMp3"};
    threads->Conversions.Default.OutputExtensions = {L".mp3"};
    manager.AutoCopy = true;
    const auto task = Add(audio);
    ScheduleUntilInactive(task);
    EXPECT_EQ(task->State, tsCompleted);
    // Audio goes to the MUSIC folder of the device, whereas the PSP video format goes to VIDEO.
    EXPECT_TRUE(std::filesystem::exists(drives.MountPoint(1) + "/MUSIC/歌.mp3"));
    EXPECT_FALSE(std::filesystem::exists(drives.MountPoint(0) + "/MUSIC"));
    EXPECT_TRUE(LogHas(*task, "PSPを検出しました。(" + drives.MountPoint(1) + "/)"));
    EXPECT_TRUE(std::filesystem::exists(scratch / "out/歌.mp3")) << "a transfer copies";
}

TEST_F(TaskOutputsTest, WithoutAPspAMemoryStickTakesTheTransfer) {
    // A VIDEO folder alone does not make the first drive a target. The second is taken for its PSP
    // folder and its MSTK_PRO.IND marker, although it comes later.
    const DriveTableScope drives(scratch / "drives", {{.bus = "usb",
                                                       .vendor = "Generic ",
                                                       .model = "Flash Disk      ",
                                                       .mountPoint = "a-plain",
                                                       .files = {"VIDEO/"}},
                                                      {.bus = "usb",
                                                       .vendor = "Generic ",
                                                       .model = "Card Reader     ",
                                                       .mountPoint = "b-stick",
                                                       .files = {"PSP/", "MSTK_PRO.IND"}}});
    const auto task = AutoCopiedPspTask();
    EXPECT_EQ(task->State, tsCompleted);
    EXPECT_TRUE(std::filesystem::exists(drives.MountPoint(1) + "/VIDEO/題名.mp4"));
    EXPECT_FALSE(std::filesystem::exists(drives.MountPoint(0) + "/VIDEO/題名.mp4"));
    EXPECT_TRUE(LogHas(*task, "メモリースティックを検出しました。(" + drives.MountPoint(1) + "/)"));
}

// The room the device has is the test's, so that neither the disk's free space nor other programs
// decide the outcome: room for each file alone is not room for them all.
TEST_F(TaskOutputsTest, NotEnoughRoomCopiesNothing) {
    const auto task = LoggingTask(Download());
    task->OutputFiles = Make({"clip.mp4", "clip.jpg"});
    // Each file holds its 8-character name, so the total is 16 bytes. With 15 free either file
    // would fit alone, but the transfer is refused before the first copy; with exactly 16 both are
    // copied.
    const std::uint64_t total =
        std::filesystem::file_size(scratch / "out/clip.mp4") + std::filesystem::file_size(scratch / "out/clip.jpg");
    const std::string device = scratch / "device/VIDEO/";
    std::vector<std::string> asked;
    std::uint64_t room = 0;
    platform::SetFreeBytesSourceForTesting([&](const std::string& folder) -> std::optional<std::uint64_t> {
        asked.push_back(folder);
        return room;
    });
    const struct {
        std::uint64_t room;
        bool copied;
    } cases[] = {{total - 1, false}, {total, true}};
    for (const auto& c : cases) {
        room = c.room;
        // Each case starts without the device folder, so a file found afterwards comes from this
        // copy, which also creates the folder.
        std::filesystem::remove_all(scratch / "device");
        EXPECT_EQ(task->CopyOutputsTo(platform::Utf8ToWide(device)), c.copied) << c.room;
        EXPECT_EQ(std::filesystem::exists(device + "clip.mp4"), c.copied) << c.room;
        EXPECT_EQ(std::filesystem::exists(device + "clip.jpg"), c.copied) << c.room;
    }
    // The source refers to local variables of this test, so it must be taken out before they go.
    platform::SetFreeBytesSourceForTesting(nullptr);
    EXPECT_TRUE(LogHas(*task, "転送先の空き容量が足りません。"));
    EXPECT_EQ(asked, (std::vector<std::string>{device, device})) << "the device's room is what counts";
}

TEST_F(TaskOutputsTest, TheMediaLibraryStopsAtTheFailingFile) {
    const ScopedEnv home("HOME", scratch.path());
    // Pointing the configuration folder into the scratch folder keeps a music folder set in the
    // user's own configuration from being used.
    const ScopedEnv config("XDG_CONFIG_HOME", scratch / "config");
    std::filesystem::create_directories(scratch / "Music");
    const auto task = LoggingTask(Download());
    task->OutputFiles = Make({"one.mp4"});
    // The missing file stands in the middle to show both sides: the file before it was copied and
    // stays, and the one after it is not tried.
    task->OutputFiles.push_back(Out("missing.mp4"));
    task->OutputFiles.push_back(Make({"three.mp4"})[0]);
    EXPECT_FALSE(task->CopyToITunes());
    EXPECT_TRUE(std::filesystem::exists(scratch / "Music/one.mp4"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "Music/three.mp4"));
    EXPECT_TRUE(LogHas(*task, "ミュージックフォルダにコピーしています..."));
    // The line break belongs to the message: a lone \n does not end a line of the log as it is
    // read here.
    EXPECT_TRUE(LogHas(*task, "ファイルが見つかりません。\n")) << "the reason, as the copy gave it";
    EXPECT_TRUE(LogHas(*task, "ミュージックフォルダへのコピーに失敗しました。"));
}

}  // namespace
