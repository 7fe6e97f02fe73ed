/*
 * Puts together ffmpeg command lines that make short test clips, and runs them. The result of the
 * run is returned unchecked, so the caller has to look at it before using the file.
 */
#include "tests/support/Mp4Maker.h"

std::vector<std::string> X264(const std::string& profile, const std::string& level) {
    // The test picture is RGB, and these profiles take only 4:2:0 video, hence the explicit pixel
    // format.
    std::vector<std::string> video = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-profile:v", profile};
    if (!level.empty()) video.insert(video.end(), {"-level", level});
    return video;
}

ProgramResult MakeClip(const std::string& path, const std::vector<std::string>& video, const std::string& size,
                       const std::vector<std::string>& output, bool audioFirst, const std::string& duration) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v",
                                     "error",  "-y",       "-f",
                                     "lavfi",  "-i",       "testsrc=size=" + size + ":rate=25:duration=" + duration};
    if (audioFirst) {
        // The order of the -map options sets the order of the tracks: input 1, the tone, comes
        // before input 0, the picture.
        argv.insert(argv.end(),
                    {"-f", "lavfi", "-i", "sine=duration=" + duration, "-map", "1:a", "-map", "0:v", "-c:a", "aac"});
    }
    argv.insert(argv.end(), video.begin(), video.end());
    argv.insert(argv.end(), output.begin(), output.end());
    // The path goes last, because ffmpeg applies output options to the file named after them.
    argv.push_back(path);
    return RunProgram(argv);
}

ProgramResult MakeFlvWithMp3(const std::string& path) {
    return RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                       "-c:v", "flv", "-c:a", "libmp3lame", path});
}
