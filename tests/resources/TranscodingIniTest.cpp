/*
 * Runs each shipped conversion format on a generated two-second clip and compares what ffprobe
 * reports with a table of expected results. The suite loads the format list and makes the clip
 * once; each case then finds its format by title, has TTranscodeThread expand the commands, runs
 * them and probes the output. The format whose command is the audio placeholder goes through a
 * real run of the thread instead. A last test checks the opposite direction, that no format in the
 * list lacks a row in the table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/TranscodingFormats.h"
#include "app/tasks/TranscodeThread.h"
#include "platform/process/ProgramPath.h"
#include "tests/support/ChildProgram.h"

// Every format of the shipped "Transcoding.ini", its commands expanded and started as the
// conversion does it, turns a short clip, as a site delivers it, into what its title promises.
namespace {

// The title is the key: it must equal the one in the list exactly, since Find compares whole
// strings.
struct Promise {
    const char* title;
    int type;
    const char* container;  // a name of ffprobe's format_name list
    const char* video;      // codec, or "" for audio only
    const char* profile;    // part of the video profile, or ""
    int width, height;      // 0: the source's size
    const char* audio;
    int sampleRate;
    // A second command writes a JPEG of 160x120 named like the movie: without one beside it a
    // PSP does not list the movie.
    bool thumbnail = false;
};

const Promise kPromises[] = {
    {"PSP 480x272 (H.264/AAC)", ftPsp, "mp4", "h264", "Baseline", 480, 272, "aac", 48000, true},
    {"PSP 320x240 (H.264/AAC)", ftPsp, "mp4", "h264", "Baseline", 320, 240, "aac", 48000, true},
    {"iPod 320x240 (H.264/AAC)", ftIPod, "mp4", "h264", "Baseline", 320, 240, "aac", 48000},
    {"iPod 640x480 (H.264/AAC)", ftIPod, "mp4", "h264", "Baseline", 640, 480, "aac", 48000},
    {"Wii 写真チャンネル 640x480 (Motion JPEG)", ftWii, "avi", "mjpeg", "", 640, 480, "pcm_s16le", 44100},
    {"PC MP4 (H.264/AAC)", ftPc, "mp4", "h264", "", 0, 0, "aac", 44100},
    {"PC AVI (MPEG-4/MP3)", ftPc, "avi", "mpeg4", "", 0, 0, "mp3", 44100},
    {"AAC (M4A, 音声のみ)", ftAudio, "mp4", "", "", 0, 0, "aac", 44100},
    {"MP3 (音声のみ)", ftAudio, "mp3", "", "", 0, 0, "mp3", 44100},
};

// The task list puts the built-in MP3 command with the audio settings in place of this one.
constexpr char kConvertAudio[] = "Custom:ConvertAudio";

// GoogleTest finds this by argument-dependent lookup and shows the title for a parameter; without
// it the struct would be printed as raw bytes.
void PrintTo(const Promise& promise, std::ostream* out) { *out << promise.title; }

// The ASCII letters and digits of the title.
std::string TestName(const ::testing::TestParamInfo<Promise>& info) {
    // GoogleTest accepts only letters, digits and underscores in a parameter name and needs each
    // to be unique. "PSP 480x272 (H.264/AAC)" becomes PSP480x272H264AAC. A new title must still
    // differ from the others once its other characters are gone.
    std::string name;
    for (const char* c = info.param.title; *c; ++c) {
        // The cast matters because the titles hold UTF-8 bytes above 0x7F, and std::isalnum is
        // undefined for negative values.
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    }
    return name;
}

// None of the fixed sizes in the table equals this one, so a format that failed to scale would be
// noticed.
constexpr int kSourceWidth = 160;
constexpr int kSourceHeight = 120;

// Starts the arguments as the program starts the converter, in the program's folder, no shell.
ProgramResult RunConverter(const std::vector<std::string>& arguments) {
    return RunProgram(arguments, std::chrono::seconds(30), PROGRAM_FOLDER);
}

// "key=value" lines of ffprobe, one map per stream and one for the container.
struct Probe {
    std::map<std::string, std::string> format, video, audio;
};

Probe ProbeFile(const std::string& path) {
    // The flat writer with "_" as separator gives lines such as streams_stream_0_codec_name="h264"
    // and format_duration="2.000000": strings are quoted, plain integers are not.
    const std::string text =
        RunConverter({"ffprobe", "-v", "error", "-show_entries", "format=format_name,duration", "-show_entries",
                      "stream=codec_type,codec_name,profile,width,height,sample_rate", "-of", "flat=s=_", path})
            .output;
    Probe probe;
    std::size_t start = 0;
    std::map<std::string, std::map<std::string, std::string>> streams;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        // Just the outer quotes go; escapes inside a value stay as they are.
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        const std::string key = line.substr(0, equals);
        if (key.starts_with("format_")) {
            probe.format[key.substr(7)] = value;
        } else if (key.starts_with("streams_stream_")) {
            // 15 is the length of "streams_stream_". In streams_stream_0_codec_type the next
            // underscore is at 16, which gives stream "0" and the field codec_type with its own
            // underscore intact.
            const std::size_t dot = key.find('_', 15);
            streams[key.substr(15, dot - 15)][key.substr(dot + 1)] = value;
        }
    }
    // Streams are sorted out only now, because codec_type is known once all lines are read.
    // Anything that is not video counts as audio, and a later stream of the same kind replaces an
    // earlier one. A kind that is absent leaves its map empty, which the tests rely on.
    for (auto& [index, stream] : streams) (stream["codec_type"] == "video" ? probe.video : probe.audio) = stream;
    return probe;
}

class TranscodingIniTest : public ::testing::TestWithParam<Promise> {
protected:
    static void SetUpTestSuite() {
        // The folder is set for the loading alone and put back afterwards, so each later step that
        // needs it has to set it again.
        platform::SetProgramFolderForTesting(PROGRAM_FOLDER);
        LoadTranscodingItems(items, false);
        platform::SetProgramFolderForTesting("");

        // A name that would break out of a quoted placeholder if it were expanded as text.
        source = std::string(std::getenv("TMPDIR")) + "/a \"clip\" -f null.flv";
        const std::string size = std::to_string(kSourceWidth) + "x" + std::to_string(kSourceHeight);
        const ProgramResult made =
            RunConverter({"ffmpeg", "-v",    "error", "-y",
                          "-f",     "lavfi", "-i",    "testsrc=size=" + size + ":rate=25:duration=2",
                          "-f",     "lavfi", "-i",    "sine=frequency=440:duration=2",
                          "-c:v",   "flv",   "-c:a",  "libmp3lame",
                          "-ar",    "44100", "-ac",   "2",
                          source});
        // ASSERT, since no format can be judged without the clip.
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }

    // The pointer leads into `items`, so it holds only as long as that list is not changed.
    static const TFormatItem* Find(const std::string& title) {
        for (const TFormatItem& item : items) {
            if (item.Title == title) return &item;
        }
        return nullptr;
    }

    static inline TFormatItemContainer items;
    static inline std::string source;
};

TEST_P(TranscodingIniTest, TheCommandsMakeWhatTheTitlePromises) {
    const Promise& promise = GetParam();
    const TFormatItem* item = Find(promise.title);
    ASSERT_NE(item, nullptr) << promise.title;
    EXPECT_EQ(item->Type, promise.type);
    // Also guards the access to Commands[0] below.
    ASSERT_EQ(item->Commands.size(), promise.thumbnail ? 2u : 1u);

    TEncodeTask job;
    job.InputFile = source;
    job.OutputFolder = std::string(std::getenv("TMPDIR")) + "/out";
    job.Commands = item->Commands;
    std::filesystem::create_directories(std::string(job.OutputFolder));
    std::string result;
    if (item->Commands[0] == kConvertAudio) {
        // The task list makes the audio format the built-in MP3 command, which takes the
        // settings' bitrate and sampling rate.
        GetConfigManager()->LoadSettings();
        job.Commands = {"Custom:EncodeMp3"};
        const auto thread = MakeThread<TTranscodeThread>(true, job);
        // Set before Start and put back only after WaitFor, so the worker sees the same folder for
        // its whole run.
        platform::SetProgramFolderForTesting(PROGRAM_FOLDER);
        thread->Start();
        thread->WaitFor();
        platform::SetProgramFolderForTesting("");
        ASSERT_TRUE(thread->Succeeded);
        result = job.OutputFolder + "/" + thread->OutputName + ".mp3";
    } else {
        // This thread object is never started; the test calls its steps itself, so that each
        // command's text, exit code and output can be checked.
        TTranscodeThread thread(true, job);
        // The name must be in place before the placeholders are prepared, as the output path is
        // built from it below. It is the same for every format, so results are deleted once probed
        // and cannot be taken for the next format's.
        thread.OutputName = "0f8fad5b-d9cb-469f-a165-70867728950e";
        platform::SetProgramFolderForTesting(PROGRAM_FOLDER);
        thread.PreparePlaceholders();
        platform::SetProgramFolderForTesting("");
        const std::vector<AnsiString> extensions = thread.CollectOutputExtensions();
        // One extension per command in command order; this also makes the access to extensions[1]
        // below valid.
        ASSERT_EQ(extensions.size(), item->Commands.size()) << "each output is named after <%OutputFile%>";
        for (const AnsiString& line : item->Commands) {
            const TConverterCommand command = thread.ExpandPlaceholders(line);
            ASSERT_EQ(command.Text.find("<%"), std::string::npos) << "a placeholder left: " << command.Text;
            const ProgramResult run = RunConverter(command.Arguments);
            ASSERT_EQ(run.exitCode, 0) << command.Text << "\n" << run.output;
        }
        const std::string base = job.OutputFolder + "/" + thread.OutputName;
        result = base + extensions[0];
        if (promise.thumbnail) {
            ASSERT_EQ(extensions[1], ".jpg");
            const Probe thumbnail = ProbeFile(base + ".jpg");
            // Deleted before the checks, so that a failing one does not leave the picture behind.
            std::filesystem::remove(base + ".jpg");
            ASSERT_FALSE(thumbnail.video.empty());
            EXPECT_EQ(thumbnail.video.at("codec_name"), "mjpeg");
            EXPECT_EQ(thumbnail.video.at("width"), "160");
            EXPECT_EQ(thumbnail.video.at("height"), "120");
        }
    }
    ASSERT_TRUE(std::filesystem::exists(result));
    const Probe probe = ProbeFile(result);
    std::filesystem::remove(result);

    // ffprobe gives a list of names for one container, such as "mov,mp4,m4a,3gp,3g2,mj2", so the
    // promise is searched for in it.
    EXPECT_NE(probe.format.at("format_name").find(promise.container), std::string::npos)
        << probe.format.at("format_name");
    // The clip lasts 2 seconds; the margin allows for small differences in how codecs and
    // containers count the ends.
    EXPECT_GT(std::stod(probe.format.at("duration")), 1.8) << "the whole clip is converted";
    if (promise.video[0] == '\0') {
        EXPECT_TRUE(probe.video.empty());
    } else {
        ASSERT_FALSE(probe.video.empty());
        EXPECT_EQ(probe.video.at("codec_name"), promise.video);
        // A part is enough, so "Baseline" also accepts "Constrained Baseline". An empty promise is
        // found in any profile, though ffprobe must still report one.
        EXPECT_NE(probe.video.at("profile").find(promise.profile), std::string::npos) << probe.video.at("profile");
        EXPECT_EQ(std::stoi(probe.video.at("width")), promise.width ? promise.width : kSourceWidth);
        EXPECT_EQ(std::stoi(probe.video.at("height")), promise.height ? promise.height : kSourceHeight);
    }
    ASSERT_FALSE(probe.audio.empty());
    EXPECT_EQ(probe.audio.at("codec_name"), promise.audio);
    EXPECT_EQ(std::stoi(probe.audio.at("sample_rate")), promise.sampleRate);
}

INSTANTIATE_TEST_SUITE_P(Formats, TranscodingIniTest, ::testing::ValuesIn(kPromises), TestName);

TEST(TranscodingIniListTest, EveryFormatIsTestedAndTheMp3RowUsesTheAudioSettings) {
    platform::SetProgramFolderForTesting(PROGRAM_FOLDER);
    TFormatItemContainer items;
    LoadTranscodingItems(items, false);
    platform::SetProgramFolderForTesting("");

    std::size_t formats = 0;
    for (const TFormatItem& item : items) {
        // Labels are entries without commands and are not counted as formats.
        if (item.Type == ftLabel) {
            EXPECT_TRUE(item.Commands.empty());
            continue;
        }
        ++formats;
        const bool promised = std::any_of(std::begin(kPromises), std::end(kPromises),
                                          [&](const Promise& promise) { return item.Title == promise.title; });
        EXPECT_TRUE(promised) << item.Title << " has no promise above";
        if (!item.Commands.empty() && item.Commands[0] == kConvertAudio) {
            EXPECT_EQ(item.Type, ftAudio);
        }
    }
    // Together with the lookup above, the equal count shows up a title listed twice or a row whose
    // format has gone.
    EXPECT_EQ(formats, std::size(kPromises));
}

}  // namespace
