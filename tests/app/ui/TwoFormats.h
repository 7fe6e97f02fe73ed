#pragma once

#include <string>

// A Transcoding.ini for the windows' tests: a caption row, a PSP and a PC format (the format boxes
// put "ダウンロードのみ" before them).
inline const std::string kFormats =
    "[Item0]\nTitle=――― PSP ―――\nLabel=1\n"
    "[Item1]\nTitle=PSP 480x272 (H.264/AAC)\nType=psp\nCommand0=\"<%AppPath%>/ffmpeg/ffmpeg\" -i \"<%InputFile%>\" "
    "\"<%OutputFile%>.mp4\"\n"
    "[Item2]\nTitle=PC MP4 (H.264/AAC)\nType=pc\nCommand0=\"<%AppPath%>/ffmpeg/ffmpeg\" -i \"<%InputFile%>\" "
    "\"<%OutputFile%>.mp4\"\n";
inline constexpr const char* kPspFormat = "PSP 480x272 (H.264/AAC)";
inline constexpr const char* kPcFormat = "PC MP4 (H.264/AAC)";
