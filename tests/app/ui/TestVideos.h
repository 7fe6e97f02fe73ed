#pragma once

#include <string>
#include <vector>

#include "app/collector/MovieCollectorBaseThread.h"

// Video n of a result page, as the test collectors report it.
inline TMovieEntry Video(int n) {
    const std::wstring number = std::to_wstring(n);
    return {L"http://www.youtube.com/watch?v=clip" + number, L"動画" + number, L"説明" + number, L"投稿者",
            L"1:0" + number};
}

// Videos 1 to count.
inline std::vector<TMovieEntry> Videos(int count) {
    std::vector<TMovieEntry> videos;
    for (int n = 1; n <= count; ++n) videos.push_back(Video(n));
    return videos;
}
