/*
 * Checks how a request is filled in from the settings before it becomes a task: the output folder
 * for a format type, the MP3 conversion, the shape of a live address and the request made from a
 * reservation. These are plain calls without a task manager or threads. ExpandFormat joins the
 * others, as it either sets up the MP3 conversion or looks up the type's folder, and in both cases
 * a folder already given is kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/foundation/TranscodingFormats.h"
#include "app/tasks/TaskRequestDefaults.h"

namespace {

TAppConfig Folders() {
    TAppConfig config;
    // Each folder has a different path, so a result shows which setting it came from.
    config.Dirs = {"/d/download/", "/d/ipod/", "/d/pc/", "/d/psp/", "/d/music/", "/d/wii/"};
    return config;
}

TEST(TaskRequestDefaultsTest, EachFormatTypeHasItsOutputFolder) {
    const TAppConfig config = Folders();
    // Types are given as plain numbers to fix the mapping itself. 4 and 7 share the folder of 2.
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"/d/psp/"}, {1, L"/d/ipod/"},  {2, L"/d/pc/"},       {3, L"/d/wii/"},
        {4, L"/d/pc/"},  {5, L"/d/music/"}, {6, L"/d/download/"}, {7, L"/d/pc/"},
    };
    for (const auto& [type, folder] : cases) EXPECT_EQ(GetOutputFolderForType(type, config.Dirs), folder) << type;
}

TEST(TaskRequestDefaultsTest, LiveChannelAddressesLoseThePageBeforeTheChannel) {
    // The channel name must not be empty for the address to change, and what follows the name,
    // such as "/live", is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"http://www.lumicast.tv/top#/channel/abc", "http://www.lumicast.tv/channel/abc"},
        {"https://www.lumicast.tv/p#/channel/abc/live", "https://www.lumicast.tv/channel/abc"},
        // Nothing between "/" and "#/channel/".
        {"http://www.lumicast.tv/#/channel/abc", "http://www.lumicast.tv/#/channel/abc"},
        {"http://live.nicovideo.jp/watch/lv100", "http://live.nicovideo.jp/watch/lv100"},
        // The host's dots match any character.
        {"http://wwwXlumicastYtv/top#/channel/abc", "http://wwwXlumicastYtv/channel/abc"},
        {"http://www.lumicast.tv/top#/channel/", "http://www.lumicast.tv/top#/channel/"},
    };
    for (const auto& [url, normal] : cases) EXPECT_EQ(NormalizeLiveUrl(url), normal) << url;
}

TEST(TaskRequestDefaultsTest, TheMp3FormatFollowsTheSettingsAndKeepsAGivenFolder) {
    TAppConfig config = Folders();
    config.AudioEncode.Mp3Bitrate = "192k";
    config.AudioEncode.Mp3SamplingRate = "44100";
    TTaskRequest request;
    // Commands already present are replaced, not added to.
    request.Format.Commands = {"earlier", "commands"};
    SetupMp3Format(request, config);
    EXPECT_EQ(request.Format.Title, "MP3に変換");
    EXPECT_EQ(request.Format.Type, ftAudio);
    EXPECT_EQ(request.Format.Commands, std::vector<AnsiString>{"Custom:ExtractMp3,192k,44100"});
    EXPECT_EQ(request.OutputFolder, L"/d/music/");

    // AlwaysEncode switches from extracting to encoding. The command is put together from the
    // settings at each call, so it has the new bit rate and the unchanged sampling rate of 44100.
    config.AudioEncode.AlwaysEncode = true;
    config.AudioEncode.Mp3Bitrate = "128k";
    request.OutputFolder = L"/kept/";
    SetupMp3Format(request, config);
    EXPECT_EQ(request.Format.Commands, std::vector<AnsiString>{"Custom:EncodeMp3,128k,44100"});
    EXPECT_EQ(request.OutputFolder, L"/kept/");
}

TEST(TaskRequestDefaultsTest, OnlyTheConvertAudioFormatBecomesTheMp3ConversionAndEachTypeFindsItsFolder) {
    TAppConfig config = Folders();
    config.AudioEncode.Mp3Bitrate = "96k";
    config.AudioEncode.Mp3SamplingRate = "22050";
    struct Case {
        std::vector<AnsiString> commands;
        int type;
        std::wstring folder;
        std::vector<AnsiString> expandedCommands;
        std::wstring expandedFolder;
    };
    // The conversion is chosen when "Custom:ConvertAudio" is the sole command, in exactly this
    // spelling, whatever the type says: the ftPc case gets it too. With a second command or other
    // letter case the commands stay as they are, and an empty folder is filled in by type.
    const std::vector<Case> cases = {
        {{"Custom:ConvertAudio"}, ftAudio, L"", {"Custom:ExtractMp3,96k,22050"}, L"/d/music/"},
        {{"Custom:ConvertAudio"}, ftPc, L"/kept/", {"Custom:ExtractMp3,96k,22050"}, L"/kept/"},
        {{"x <%OutputFile%>.mp4"}, ftPsp, L"", {"x <%OutputFile%>.mp4"}, L"/d/psp/"},
        {{"x", "Custom:ConvertAudio"}, ftWii, L"", {"x", "Custom:ConvertAudio"}, L"/d/wii/"},
        {{"Custom:convertaudio"}, ftAudio, L"", {"Custom:convertaudio"}, L"/d/music/"},
        {{}, ftDownloadOnly, L"", {}, L"/d/download/"},
    };
    for (const Case& c : cases) {
        TTaskRequest request;
        request.Format.Commands = c.commands;
        request.Format.Type = c.type;
        request.OutputFolder = c.folder;
        ExpandFormat(request, config);
        EXPECT_EQ(request.Format.Commands, c.expandedCommands) << c.type;
        EXPECT_EQ(request.OutputFolder, c.expandedFolder) << c.type;
    }
}

TEST(TaskRequestDefaultsTest, AReservationStartsAtOnceWithItsRetryOptions) {
    TLiveScheduleDBRow row;
    row.title = L"予約";
    row.url = "http://live.nicovideo.jp/watch/lv100";
    row.retire_minutes = 15;
    row.retry_interval_minutes = 3;
    const TTaskRequest request = MakeReservationRequest(row);
    EXPECT_EQ(request.Title, L"予約");
    EXPECT_EQ(request.Url, row.url);
    EXPECT_TRUE(request.StartNow);
    EXPECT_TRUE(request.LiveRecording);
    // The row sets no format here, yet the request counts as having one. The two retry values are
    // carried over as minutes, unchanged.
    EXPECT_TRUE(request.FormatGiven);
    EXPECT_EQ(request.RetireMinutes, 15);
    EXPECT_EQ(request.RetryIntervalMinutes, 3);
}

}  // namespace
