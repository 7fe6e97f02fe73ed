/*
 * Tests the walk over the browser's cache, mostly through TEnumIECacheThread and twice through
 * TUrlCacheWalk or a stop in mid-copy. A test writes entry files into the cache folder, starts the
 * thread and pumps the main thread, which runs the thread's report and end handlers. The fixture
 * collects the reports in `reported` and counts the ends in `ended`, and the test then compares
 * them with what it wrote. Entries have to be written before the walk starts, and nothing is
 * reported unless the main thread is pumped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/browser/BrowserCacheFolder.h"
#include "app/browser/ThreadEnumIECache.h"
#include "app/browser/UrlCacheWalk.h"
#include "app/foundation/TempFolder.h"
#include "platform/thread/MainThread.h"
#include "tests/support/CacheEntryBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitingFifo.h"

namespace {

namespace fs = std::filesystem;

// The response time in microseconds since 1601, and the same as a file time.
constexpr std::int64_t kResponseTime = 13280727600000000;
// A file time counts units of 100 nanoseconds, ten to a microsecond, so this has to stay ten times
// kResponseTime.
constexpr std::uint64_t kResponseTicks = 132807276000000000;
constexpr std::uint64_t kTicksPerSecond = 10000000;
// 1994-11-06 08:49:37 UTC as a file time.
constexpr std::uint64_t kExampleDateTicks = 116444736000000000 + 784111777 * kTicksPerSecond;

// Runs the calls that worker threads have queued for the main thread, in rounds of up to 20 ms,
// until `done` holds or 30 seconds have passed. The condition is asked once more at the end, so a
// result that came in the last round still counts.
bool PumpUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < limit) platform::CheckSynchronize(20);
    return done();
}

// A plain entry that the walk reports if its type or its URL's extension looks like a video. The
// "1/0/" in front of the URL belongs to the key alone; reports carry the bare URL. With
// max-age=3600 it expires one hour after kResponseTime unless a test changes the headers.
CacheEntrySpec Entry(const std::string& url, const std::string& contentType, const std::string& body = "FLV\x01") {
    CacheEntrySpec spec;
    spec.key = "1/0/" + url;
    spec.headers = {"Content-Type: " + contentType, "Cache-Control: max-age=3600"};
    spec.body = body;
    spec.responseTime = kResponseTime;
    return spec;
}

std::uint64_t Ticks(const FILETIME& time) { return platform::FileTimeTicks(time); }

// Walks over entry files written into the program's cache folder (this program's own, under its
// test home); the folder and the copies go after each test.
class CacheWalkTest : public testing::Test {
protected:
    // Errors go into a code that nobody reads, because an exception leaving a destructor would end
    // the whole test program.
    ~CacheWalkTest() override {
        std::error_code ignored;
        fs::remove_all(BrowserCacheRoot(), ignored);
        fs::remove_all(CopyFolder(), ignored);
    }

    // Nothing is put between the two parts, so the temp folder's path has to end in a separator.
    static std::string CopyFolder() { return std::string(GetAppTempFolder()) + "BrowserCache/"; }
    static std::string Write(const CacheEntrySpec& spec) { return WriteCacheEntry(BrowserCacheFolder(), spec); }

    // Starts a walk; its reports and its end are recorded. `onEntry` runs after each report.
    TEnumIECacheThread* Start() {
        // The handlers and FreeOnTerminate are set before Start, since the thread may run at once
        // afterwards. It frees itself when it ends, so the returned pointer may be used only until
        // the main thread is pumped to that end.
        auto* thread = NewThread<TEnumIECacheThread>();
        thread->FreeOnTerminate = true;
        // This runs inside the main thread's pump, so `reported` needs no lock.
        thread->OnCacheEntry = [this, thread](const TUrlCacheEntry& entry, TCacheItem&) {
            reported.push_back(entry);
            if (onEntry) onEntry(*thread);
        };
        thread->OnTerminate = [this](TThread*) { ++ended; };
        thread->Start();
        return thread;
    }
    // Expects `ended` to be 0 on entry; a test that runs a second walk has to reset it. A failed
    // ASSERT here leaves only this method, and the test's body goes on.
    void RunToEnd() {
        Start();
        ASSERT_TRUE(PumpUntil([this] { return ended > 0; }));
        // A second end would be counted by now: the thread is gone once its end event ran.
        EXPECT_EQ(ended, 1);
    }
    std::vector<std::string> ReportedUrls() const {
        std::vector<std::string> urls;
        for (const TUrlCacheEntry& entry : reported) urls.push_back(entry.SourceUrlName);
        return urls;
    }

    // Filled in the order of the reports and not cleared between walks.
    std::vector<TUrlCacheEntry> reported;
    int ended = 0;
    // May stay empty. A test sets it before the walk starts, for instance to stop the thread from
    // within a report.
    std::function<void(TEnumIECacheThread&)> onEntry;
};

TEST_F(CacheWalkTest, ReportsTheEntriesThatLookLikeVideosWithTheirBodiesCopied) {
    // A video type is enough without an extension, and a known extension in either case is enough
    // without a video type. The query is not part of the extension: "clip.flv?id=1" counts as flv.
    const struct {
        std::string url;
        std::string contentType;
        bool reported;
    } cases[] = {
        {"http://v.example.test/v/a.flv", "video/x-flv", true},
        {"http://v.example.test/v/noext", "video/x-flv", true},
        {"http://v.example.test/v/E.FLV", "application/octet-stream", true},
        {"http://v.example.test/v/c.MPG", "application/octet-stream", true},
        {"http://v.example.test/v/clip.flv?id=1", "application/octet-stream", true},
        {"http://v.example.test/v/d.mov", "video/quicktime", false},
        {"http://v.example.test/v/p.html", "text/html", false},
        // The content types are looked for as they are written.
        {"http://v.example.test/v/upper", "VIDEO/X-FLV", false},
    };
    std::map<std::string, std::string> bodies;
    for (const auto& c : cases) {
        const std::string body = "body of " + c.url;
        Write(Entry(c.url, c.contentType, body));
        if (c.reported) bodies[c.url] = body;
    }
    // A header of any name naming a video type.
    CacheEntrySpec note = Entry("http://v.example.test/v/noted", "application/octet-stream", "noted");
    note.headers.push_back("X-Original-Type: video/mp4");
    Write(note);
    // Drops the 4 characters of "1/0/", leaving the URL under which the entry is reported.
    bodies[note.key.substr(4)] = note.body;

    RunToEnd();
    std::map<std::string, std::string> copied;
    for (const TUrlCacheEntry& entry : reported) {
        copied[entry.SourceUrlName] = ReadTextFile(std::string(entry.LocalFileName));
        EXPECT_EQ(entry.Size, copied[entry.SourceUrlName].size());
    }
    // Comparing whole maps catches a missing entry, an unwanted one and a wrongly copied body at
    // once.
    EXPECT_EQ(copied, bodies);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end(), [](const TUrlCacheEntry& a, const TUrlCacheEntry& b) {
        // The files are named after the key and not the URL, so the prefix has to be put back
        // before asking for the name.
        return CacheEntryFileName("1/0/" + a.SourceUrlName) < CacheEntryFileName("1/0/" + b.SourceUrlName);
    })) << "in the order of the entry files' names";
}

TEST_F(CacheWalkTest, EncodedSparseAndDamagedEntriesArePassedOver) {
    // Of everything written in this test only the identity entry may be reported: "Identity" means
    // the body is stored unchanged, and neither the header's name nor its value depends on case.
    CacheEntrySpec gzip = Entry("http://v.example.test/gzip.flv", "video/x-flv");
    gzip.headers.push_back("Content-Encoding: gzip");
    Write(gzip);
    CacheEntrySpec identity = Entry("http://v.example.test/identity.flv", "video/x-flv");
    identity.headers.push_back("content-encoding: Identity");
    Write(identity);
    const std::string sparse = Write(Entry("http://v.example.test/ranges.mp4", "video/mp4", ""));
    // Puts a file beside the entry whose name differs only in its last character, "s". Its
    // presence is what rules the entry out, as the entry file itself is well-formed.
    WriteTextFile(sparse.substr(0, sparse.size() - 1) + "s", "ranges");

    const std::string truncated = CacheEntryBytes(Entry("http://v.example.test/truncated.flv", "video/x-flv"));
    // One missing byte at the end is enough to make the entry damaged.
    WriteTextFile(BrowserCacheFolder() + "00000000000000a1_0", truncated.substr(0, truncated.size() - 1));
    WriteTextFile(BrowserCacheFolder() + "00000000000000a2_0", "not an entry at all, long enough to be read......");
    CacheEntrySpec otherKey = Entry("http://v.example.test/other.flv", "video/x-flv");
    // This key does not begin with "1/0/", though a usable URL stands at its end.
    otherKey.key = "_other_cache_http://v.example.test/other.flv";
    Write(otherKey);
    // Names that are no entry files, and a folder with an entry's name.
    WriteTextFile(BrowserCacheFolder() + "index",
                  CacheEntryBytes(Entry("http://v.example.test/index.flv", "video/x-flv")));
    fs::create_directories(BrowserCacheFolder() + "00000000000000a3_0");

    RunToEnd();
    EXPECT_EQ(ReportedUrls(), std::vector<std::string>{"http://v.example.test/identity.flv"});
}

TEST_F(CacheWalkTest, AFifoOrADeviceNamedLikeAnEntryIsPassedOverWithoutWaiting) {
    Write(Entry("http://v.example.test/a.flv", "video/x-flv"));
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never reaches
    // an end, so either could hang the walk. The count of waiting readers shows that the walk did
    // not even try to open the FIFO.
    const WaitingFifo fifo(BrowserCacheFolder() + "00000000000000b1_0");
    fs::create_symlink("/dev/zero", BrowserCacheFolder() + "00000000000000b2_0");
    RunToEnd();
    EXPECT_EQ(ReportedUrls(), std::vector<std::string>{"http://v.example.test/a.flv"});
    EXPECT_EQ(fifo.WaitedReaders(), 0);
}

TEST_F(CacheWalkTest, AnEntrysFieldsComeFromItsKeyItsHeadersAndItsFile) {
    // The last part of the path decodes to "clip?.flv". The copy's name has a full-width question
    // mark in place of the "?", while the reported URL stays encoded as it was.
    const std::string url = "http://v.example.test/%E5%8B%95%E7%94%BB/clip%3F.flv?id=1";
    CacheEntrySpec spec = Entry(url, "video/x-flv", "12345");
    // The key of a cache split by the page's site.
    spec.key = "1/0/_dk_http://site.test http://site.test " + url;
    spec.headers.push_back("Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT");
    const std::string file = Write(spec);
    // As the engine left it: the walk's own reading does not count.
    const FILETIME accessed = platform::FindFile(file)->LastAccessTime;

    RunToEnd();
    ASSERT_EQ(reported.size(), 1u);
    const TUrlCacheEntry& entry = reported[0];
    EXPECT_EQ(entry.SourceUrlName, url);
    // The first 16 characters of the entry file's name, without its suffix, name the folder of the
    // copy.
    const std::string hash = fs::path(file).filename().string().substr(0, 16);
    EXPECT_EQ(entry.LocalFileName, CopyFolder() + hash + "/clip？.flv");
    EXPECT_EQ(entry.FileExtension, "flv");
    EXPECT_EQ(entry.Size, 5u);
    EXPECT_EQ(entry.HeaderInfo,
              "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nCache-Control: max-age=3600\r\n"
              "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
    EXPECT_EQ(Ticks(entry.LastSyncTime), kResponseTicks);
    EXPECT_EQ(Ticks(entry.LastModifiedTime), kExampleDateTicks);
    // One hour is 3600 * 10,000,000 = 36,000,000,000 ticks.
    EXPECT_EQ(Ticks(entry.ExpireTime), kResponseTicks + 3600 * kTicksPerSecond);
    EXPECT_EQ(Ticks(entry.LastAccessTime), Ticks(accessed));
    EXPECT_NE(Ticks(entry.LastAccessTime), 0u);
}

TEST_F(CacheWalkTest, TheExpiryIsExpiresElseTheResponseTimePlusMaxAge) {
    // "Expires: 0" is no date, so max-age decides there, as if the header were missing; 0 ticks
    // stand for no expiry. In the last case 10^12 seconds make 10^19 ticks, above the signed limit
    // of about 9.2 * 10^18.
    const struct {
        const char* name;
        std::vector<std::string> headers;
        std::uint64_t expires;
    } cases[] = {
        {"expires", {"Expires: Sun, 06 Nov 1994 08:49:37 GMT", "Cache-Control: max-age=60"}, kExampleDateTicks},
        {"max-age", {"Cache-Control: public, Max-Age=60"}, kResponseTicks + 60 * kTicksPerSecond},
        {"expired", {"Expires: 0", "Cache-Control: max-age=60"}, kResponseTicks + 60 * kTicksPerSecond},
        {"neither", {"Cache-Control: no-cache"}, 0},
        {"no-number", {"Cache-Control: max-age=soon"}, 0},
        // A date past the file time's range is none, as a missing one is.
        {"far-future",
         {"Expires: Wed, 21 Oct 201570 00:00:00 GMT", "Last-Modified: Wed, 21 Oct 201570 00:00:00 GMT",
          "Cache-Control: max-age=60"},
         kResponseTicks + 60 * kTicksPerSecond},
        // About 31,700 years: inside 64 unsigned bits of ticks, past the signed range file times have.
        {"far-max-age", {"Cache-Control: max-age=1000000000000"}, 0},
    };
    for (const auto& c : cases) {
        CacheEntrySpec spec = Entry(std::string("http://v.example.test/") + c.name + ".flv", "video/x-flv");
        // Replaces all headers, the content type too, so these entries are reported for their .flv
        // extension alone.
        spec.headers = c.headers;
        Write(spec);
    }
    RunToEnd();
    ASSERT_EQ(reported.size(), std::size(cases));
    for (const auto& c : cases) {
        // Reports come in the order of the entry files' names, not of the cases, so each one is
        // looked up by its URL.
        const auto entry = std::find_if(reported.begin(), reported.end(), [&c](const TUrlCacheEntry& e) {
            return e.SourceUrlName == std::string("http://v.example.test/") + c.name + ".flv";
        });
        ASSERT_NE(entry, reported.end()) << c.name;
        EXPECT_EQ(Ticks(entry->ExpireTime), c.expires) << c.name;
        EXPECT_EQ(Ticks(entry->LastModifiedTime), 0u) << c.name;
    }
}

TEST_F(CacheWalkTest, ANameThatNoFileCanHaveGivesWayToTheHash) {
    // The first URL has nothing after its last slash, the second decodes to "..", which would lead
    // out of the folder, and the third gives a name of 304 characters, more than the 255 bytes
    // that common file systems allow.
    for (const std::string& url :
         std::vector<std::string>{"http://v.example.test/folder/", "http://v.example.test/%2E%2E",
                                  "http://v.example.test/" + std::string(300, 'x') + ".flv"}) {
        Write(Entry(url, "video/x-flv"));
    }
    RunToEnd();
    ASSERT_EQ(reported.size(), 3u);
    for (const TUrlCacheEntry& entry : reported) {
        const fs::path local(std::string(entry.LocalFileName));
        // The hash then serves twice, as the folder's name and as the file's.
        EXPECT_EQ(local.filename(), local.parent_path().filename()) << entry.SourceUrlName;
        EXPECT_EQ(local.parent_path().parent_path().string() + "/", CopyFolder());
    }
}

TEST_F(CacheWalkTest, ACopyWithTheBodysSizeIsKeptAndAnotherIsReplaced) {
    const std::string kept = Write(Entry("http://v.example.test/kept.flv", "video/x-flv", "new body"));
    const std::string replaced = Write(Entry("http://v.example.test/replaced.flv", "video/x-flv", "new body"));
    // Builds the path the walk will use for a copy, so that an older copy can be put there
    // beforehand.
    const auto copyOf = [](const std::string& file, const char* name) {
        return CopyFolder() + fs::path(file).filename().string().substr(0, 16) + "/" + name;
    };
    fs::create_directories(fs::path(copyOf(kept, "kept.flv")).parent_path());
    fs::create_directories(fs::path(copyOf(replaced, "replaced.flv")).parent_path());
    // "old body" and "new body" both have 8 bytes, so the size matches and the old text stays,
    // which shows that contents are not compared. The other copy has 17 bytes and has to be
    // written anew.
    WriteTextFile(copyOf(kept, "kept.flv"), "old body");
    WriteTextFile(copyOf(replaced, "replaced.flv"), "a longer old body");

    RunToEnd();
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(ReadTextFile(copyOf(kept, "kept.flv")), "old body");
    EXPECT_EQ(ReadTextFile(copyOf(replaced, "replaced.flv")), "new body");
}

TEST_F(CacheWalkTest, AnEmptyOrMissingCacheReportsNothingAndEndsOnce) {
    RunToEnd();
    EXPECT_TRUE(reported.empty());
    fs::create_directories(BrowserCacheFolder() + "index-dir");
    // Without this reset the next RunToEnd would see the first walk's end and return before the
    // second walk had finished.
    ended = 0;
    RunToEnd();
    EXPECT_TRUE(reported.empty());
}

TEST_F(CacheWalkTest, AWalkStoppedAfterItsFirstReportReportsNoMore) {
    for (const char* name : {"a", "b", "c"})
        Write(Entry(std::string("http://v.example.test/") + name + ".flv", "video/x-flv"));
    // The stop is asked for during the first report, so the other two entries must not follow,
    // even if they were handed over together with it.
    onEntry = [](TEnumIECacheThread& thread) { thread.Terminate(); };
    RunToEnd();
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(CacheWalkTest, TheWalkWaitsForTheMainThreadOncePerBatchNotPerEntry) {
    constexpr int kEntries = 600;
    for (int i = 0; i < kEntries; ++i)
        Write(Entry("http://v.example.test/" + std::to_string(i) + ".flv", "video/x-flv"));
    // The round of the main thread's pump in which each entry came.
    int round = 0;
    std::vector<int> rounds;
    // Entries handed over together arrive within one CheckSynchronize call and so record the same
    // round.
    onEntry = [&](TEnumIECacheThread&) { rounds.push_back(round); };
    const auto started = std::chrono::steady_clock::now();
    // The test pumps by itself instead of calling RunToEnd, because it has to count the rounds.
    Start();
    while (ended == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
        ++round;
        platform::CheckSynchronize(20);
    }
    const auto walked =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(ended, 1);
    ASSERT_EQ(reported.size(), static_cast<std::size_t>(kEntries));
    // Rounds only grow, so dropping equal neighbours leaves one number per round that brought
    // entries: 4, 4, 4, 7, 7 becomes 4, 7, which is two.
    rounds.erase(std::unique(rounds.begin(), rounds.end()), rounds.end());
    // However slow the machine, a batch is due only every kHandOverMs or after kHandOverEntries.
    const auto due = static_cast<std::size_t>(1 + walked.count() / TEnumIECacheThread::kHandOverMs +
                                              kEntries / TEnumIECacheThread::kHandOverEntries);
    EXPECT_LE(rounds.size(), due) << "handed over in " << walked.count() << " ms";
}

TEST_F(CacheWalkTest, AStoppedCopyRemovesWhatItWroteAndTheWalkGoesNoFurther) {
    const CacheEntrySpec spec = Entry("http://v.example.test/large.flv", "video/x-flv");
    WriteCacheEntryWithHole(BrowserCacheFolder(), spec, 5u << 20);
    TUrlCacheWalk walk;
    ASSERT_TRUE(walk.Open());
    TUrlCacheEntry entry;
    ASSERT_TRUE(walk.Next(entry));
    int blocks = 0;
    // The callback answers false twice and true the third time, so the copy is stopped after it
    // has begun. The same entry can be copied again afterwards, and the full 5 MiB then show that
    // the second copy starts from the beginning.
    EXPECT_EQ(walk.CopyBody([&blocks] { return ++blocks > 2; }), TUrlCacheWalk::TCopyResult::Stopped);
    EXPECT_FALSE(fs::exists(std::string(entry.LocalFileName)));
    EXPECT_EQ(walk.CopyBody([] { return false; }), TUrlCacheWalk::TCopyResult::Copied);
    EXPECT_EQ(fs::file_size(std::string(entry.LocalFileName)), 5u << 20);
    walk.Close();
    EXPECT_FALSE(walk.Next(entry));
}

TEST_F(CacheWalkTest, TerminatingTheWalkDuringA200MegabyteCopyLeavesNoFile) {
    const CacheEntrySpec large = Entry("http://v.example.test/large.flv", "video/x-flv");
    // The body is 200 MiB, so that the copy is still under way when the stop arrives.
    const std::string file = WriteCacheEntryWithHole(BrowserCacheFolder(), large, 200u << 20);
    // An entry whose file comes after the large one's, which the walk must not reach.
    for (int n = 0;; ++n) {
        // File names depend on the key in no obvious order, so URLs are tried until one gives a
        // name that does not sort before the large entry's.
        const CacheEntrySpec after = Entry("http://v.example.test/after" + std::to_string(n) + ".flv", "video/x-flv");
        if (CacheEntryFileName(after.key) < fs::path(file).filename().string()) continue;
        Write(after);
        break;
    }
    const std::string copy = CopyFolder() + fs::path(file).filename().string().substr(0, 16) + "/large.flv";
    TEnumIECacheThread* thread = Start();
    // The main thread does not run the worker's calls until the stop is sent, so the thread can
    // neither report nor end (and free itself) before.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(copy) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_TRUE(fs::exists(copy)) << "the copy never began";
    thread->Terminate();
    ASSERT_TRUE(PumpUntil([this] { return ended > 0; }));
    // Pumping begins only after the stop was sent, so a report for either entry would show that
    // the walk had ignored it.
    EXPECT_TRUE(reported.empty()) << "the copy was stopped before its end, and the walk went no further";
    EXPECT_FALSE(fs::exists(copy));
}

}  // namespace
