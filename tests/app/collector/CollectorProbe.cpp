/*
 * Records what a collector reports while the test's thread pumps the synchronised calls. Attach
 * comes before Start, because the callbacks have to be in place when the thread begins to work.
 * The callbacks hold a pointer to the probe, so it must outlive the collector's run.
 */
#include "tests/app/collector/CollectorProbe.h"

#include <gtest/gtest.h>

#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"

void CollectorProbe::Attach(TMovieCollectorBaseThread& collector) {
    collector.OnMovieFound = [this](TThread* sender, const TMovieEntry& entry, bool& goOn) {
        EXPECT_TRUE(platform::IsMainThread());
        EXPECT_NE(sender, nullptr);
        videos.push_back(entry);
        events.push_back("video " + platform::WideToUtf8(entry.Url));
        // The count is taken after the push, so it is at least 1 here and a stopAt of 0 never
        // matches. With stopAt 2 the second video is still recorded, and only then is the flag
        // cleared.
        if (videos.size() == stopAt) goOn = false;
    };
    collector.OnError = [this](TThread*, const std::wstring& message) {
        EXPECT_TRUE(platform::IsMainThread());
        errors.push_back(platform::WideToUtf8(message));
        events.push_back("error " + errors.back());
    };
    collector.Pause = [this](int milliseconds) {
        pauses.push_back(milliseconds);
        events.push_back("pause " + std::to_string(milliseconds));
    };
}

void CollectorProbe::Start(TMovieCollectorBaseThread* collector) {
    // The thread deletes itself at its end, so the caller must not touch the pointer once `ended`
    // is true.
    collector->FreeOnTerminate = true;
    collector->OnTerminate = [this](TThread*) { ended = true; };
    collector->Start();
}

void CollectorProbe::PumpUntil(const std::function<bool()>& done) {
    while (!done()) platform::CheckSynchronize(50);
}

void CollectorProbe::RunToItsEnd(TMovieCollectorBaseThread* collector) {
    Start(collector);
    // Nothing sets `ended` back to false, so a probe serves one run: on a second one this wait
    // would return at once.
    PumpUntil([this] { return ended; });
}

std::vector<std::string> CollectorProbe::Urls() const {
    std::vector<std::string> urls;
    for (const TMovieEntry& video : videos) urls.push_back(platform::WideToUtf8(video.Url));
    return urls;
}

bool operator==(const TMovieEntry& a, const TMovieEntry& b) {
    return a.Url == b.Url && a.Title == b.Title && a.Description == b.Description && a.Author == b.Author &&
           a.Duration == b.Duration;
}

void PrintTo(const TMovieEntry& entry, std::ostream* out) {
    *out << "{" << platform::WideToUtf8(entry.Url) << ", \"" << platform::WideToUtf8(entry.Title) << "\", \""
         << platform::WideToUtf8(entry.Description) << "\", \"" << platform::WideToUtf8(entry.Author) << "\", \""
         << platform::WideToUtf8(entry.Duration) << "\"}";
}
