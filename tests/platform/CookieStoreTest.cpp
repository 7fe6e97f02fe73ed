/*
 * Tests a cookie store kept in one text file that several programs and threads may change. A
 * client loads the cookies for a host and later hands StoreCookieChanges both the list it loaded
 * and the list it has now; the difference between them is merged into the file as it stands by
 * then. LoadCookies and FindRequestCookie read the result back. Some tests write the file
 * directly, to play another program or a hand edit.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/fs/FileReplace.h"
#include "platform/http/CookieStore.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace {

const char kHost[] = "www.example.test";

// Builds a line for one host and the path /, with the subdomain and secure flags off. The default
// expiry of 0 makes a session cookie, which does not run out during a test.
std::string Cookie(const std::string& name, const std::string& value, const std::string& domain = "www.example.test",
                   const std::string& expires = "0") {
    return domain + "\tFALSE\t/\tFALSE\t" + expires + "\t" + name + "\t" + value;
}

// The lines of the stored cookies for `host`, as the HTTP engine reads them.
std::vector<std::string> Stored(std::string_view host) {
    std::vector<std::string> lines;
    // The text comes without the time of last use, so tests can compare it with the lines they
    // stored.
    for (const auto& cookie : platform::LoadCookies(host)) lines.push_back(cookie.text);
    return lines;
}

// The line as the store keeps it: with the time it was last used.
std::string Used(const std::string& line, long long lastUsed) { return line + "\t" + std::to_string(lastUsed); }

std::vector<std::string> Names(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    // The result is used without a check, so the lines have to parse, as those from Stored do.
    for (const auto& line : lines) names.push_back(platform::ParseCookieLine(line)->name);
    return names;
}

class CookieStoreTest : public ::testing::Test {
protected:
    // A store as another program left it.
    static void WriteStore(const std::vector<std::string>& lines) {
        // The store makes this folder on its first write, which may not have happened yet.
        std::filesystem::create_directories(std::filesystem::path(platform::CookieStorePath()).parent_path());
        std::string text = "# Netscape HTTP Cookie File\n";
        for (const auto& line : lines) text += line + "\n";
        // This goes past the store's own code, so the file can hold what StoreCookieChanges would
        // drop, such as expired cookies.
        WriteTextFile(platform::CookieStorePath(), text);
    }

    // googletest builds a new fixture for each test, so this is constructed before the test's body
    // and destroyed after it.
    FreshCookieStore fresh;
};

TEST_F(CookieStoreTest, StoresIntoAPrivateNetscapeFileInTheSettingsFolder) {
    EXPECT_EQ(platform::CookieStorePath(),
              std::string(std::getenv("XDG_DATA_HOME")) + "/HERON Devices/orbitClip3/cookies.txt");
    EXPECT_TRUE(Stored(kHost).empty());
    // The first list is what the client had loaded. As it is empty here, the second list counts as
    // added and nothing as removed.
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("session", "abc")}));
    EXPECT_EQ(Stored(kHost), std::vector<std::string>{Cookie("session", "abc")});

    const std::string text = ReadTextFile(platform::CookieStorePath());
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // a prefix.
    EXPECT_EQ(text.rfind("# Netscape HTTP Cookie File\n", 0), 0u);
    struct stat info {};
    ASSERT_EQ(stat(platform::CookieStorePath().c_str(), &info), 0);
    // Cookies can hold login sessions, so the owner alone may read and write the file. The mask
    // cuts off the bits for the file type.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CookieStoreTest, TheFoldersItMakesArePrivate) {
    ScratchFolder scratch;
    // This folder does not exist yet, so the store has to make all three levels and the mode of
    // each is its own doing.
    ScopedEnv data("XDG_DATA_HOME", scratch / "data");
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("session", "abc")}));
    for (const char* folder : {"data", "data/HERON Devices", "data/HERON Devices/orbitClip3"}) {
        struct stat info {};
        ASSERT_EQ(stat((scratch / folder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(CookieStoreTest, MergesIntoWhatOthersStoredMeanwhile) {
    const auto before = Stored(kHost);
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("theirs", "1")}));  // another process
    // The new list lacks theirs, but so does before, so its absence is no removal and the cookie
    // stays.
    ASSERT_TRUE(platform::StoreCookieChanges(before, {Cookie("mine", "2")}));
    EXPECT_EQ(Stored(kHost), (std::vector<std::string>{Cookie("theirs", "1"), Cookie("mine", "2")}));
}

TEST_F(CookieStoreTest, ReplacesAndRemovesOnlyWhatTheClientChanged) {
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("a", "1"), Cookie("b", "1"), Cookie("c", "1")}));
    const auto before = Stored(kHost);
    // Only c differs between the two lists, so only c changes in the file.
    ASSERT_TRUE(platform::StoreCookieChanges(before, {Cookie("a", "1"), Cookie("b", "1"), Cookie("c", "newer")}))
        << "another process meanwhile";
    // This client replaced a and removed b and c; c was changed by someone else since it loaded.
    ASSERT_TRUE(platform::StoreCookieChanges(before, {Cookie("a", "2")}));
    // A removal applies only if the stored cookie is still the one in before: b is and goes, while
    // c now reads newer and stays.
    EXPECT_EQ(Stored(kHost), (std::vector<std::string>{Cookie("a", "2"), Cookie("c", "newer")}));
}

TEST_F(CookieStoreTest, TheHttpOnlyMarkAndTheLeadingDotNameTheSameCookie) {
    const std::string plain = ".example.test\tTRUE\t/\tFALSE\t0\tid\t1";
    const std::string marked = "#HttpOnly_.Example.test\tTRUE\t/\tFALSE\t0\tid\t2";
    ASSERT_TRUE(platform::StoreCookieChanges({}, {plain}));
    ASSERT_TRUE(platform::StoreCookieChanges({plain}, {marked}));
    // Both lines have the same key, so the second replaces the first instead of standing beside
    // it, and it is kept as written.
    EXPECT_EQ(Stored(kHost), std::vector<std::string>{marked});
}

TEST_F(CookieStoreTest, DropsExpiredCookiesAndKeepsSessionCookies) {
    // An expiry of 1000 lies in 1970 and has long passed, while 4102444800 is the start of the
    // year 2100.
    ASSERT_TRUE(
        platform::StoreCookieChanges({}, {Cookie("old", "1", "www.example.test", "1000"), Cookie("session", "1"),
                                          Cookie("lasting", "1", "www.example.test", "4102444800")}));
    EXPECT_EQ(Stored(kHost), (std::vector<std::string>{Cookie("session", "1"),
                                                       Cookie("lasting", "1", "www.example.test", "4102444800")}));
}

TEST_F(CookieStoreTest, KeepsLinesItDoesNotUnderstand) {
    std::filesystem::create_directories(std::filesystem::path(platform::CookieStorePath()).parent_path());
    WriteTextFile(platform::CookieStorePath(), "# a comment\nnot a cookie line\n" + Cookie("a", "1") + "\r\n");
    // The carriage return before the line feed must not become part of the cookie's value.
    EXPECT_EQ(Stored(kHost), std::vector<std::string>{Cookie("a", "1")});
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("b", "1")}));
    const std::string text = ReadTextFile(platform::CookieStorePath());
    // Storing writes the file anew. A line that is neither a cookie nor a comment is carried over,
    // while the old comment is not.
    EXPECT_NE(text.find("\nnot a cookie line\n"), std::string::npos);
    EXPECT_EQ(text.find("# a comment"), std::string::npos);
}

TEST_F(CookieStoreTest, WritersAtTheSameTimeLoseNothing) {
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([i] {
            for (int round = 0; round < 5; ++round) {
                // No lock is held between this read and the write below, so others may store in
                // between. Names such as w3r2 hold the writer and the round, so no two writers add
                // the same cookie.
                const auto before = Stored(kHost);
                auto after = before;
                after.push_back(Cookie("w" + std::to_string(i) + "r" + std::to_string(round), "1"));
                EXPECT_TRUE(platform::StoreCookieChanges(before, after));
            }
        });
    }
    for (auto& writer : writers) writer.join();
    // 8 writers with 5 rounds each make 40. That stays below the fifty cookies a domain may keep;
    // with more rounds the limit would remove some.
    EXPECT_EQ(Stored(kHost).size(), 40u);
}

TEST_F(CookieStoreTest, AStoreThatCannotBeWrittenFailsQuietly) {
    ScratchFolder scratch;
    // Copied into a string, as the pointer from getenv may no longer be valid after setenv.
    const std::string saved = std::getenv("XDG_DATA_HOME");
    // A plain file of that name stops the folder from being made whoever runs the test. Taking
    // away write permission would not stop root.
    WriteTextFile(scratch / "HERON Devices", "a file where the folder belongs");
    setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
    EXPECT_FALSE(platform::StoreCookieChanges({}, {Cookie("a", "1")}));
    EXPECT_TRUE(Stored(kHost).empty());
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace

namespace {

TEST_F(CookieStoreTest, ACookieOverFourKilobytesIsRefused) {
    // Name and value count together: 1 + 4095 is 4096 and fits, 2 + 4095 is 4097 and does not.
    const std::string fits = Cookie("n", std::string(4095, 'v'));
    const std::string over = Cookie("nn", std::string(4095, 'v'));
    // The refused cookie does not fail the call, and the other one is still stored.
    ASSERT_TRUE(platform::StoreCookieChanges({}, {fits, over}));
    EXPECT_EQ(Stored(kHost), std::vector<std::string>{fits});
}

TEST_F(CookieStoreTest, EachDomainKeepsTheFiftyUsedLast) {
    std::vector<std::string> stored;
    for (int i = 0; i < 50; ++i) stored.push_back(Used(Cookie("old" + std::to_string(i), "1"), 1000 + i));
    // Its time of 1 is the oldest of all, so this cookie would be the first to go if the limit
    // were not counted for each domain apart.
    stored.push_back(Used(Cookie("other", "1", "other.test"), 1));
    WriteStore(stored);
    std::vector<std::string> added;
    for (int i = 0; i < 5; ++i) added.push_back(Cookie("new" + std::to_string(i), "1"));
    // The new cookies count as used now. With them the domain has 55, so the five used longest
    // ago, old0 to old4, are dropped.
    ASSERT_TRUE(platform::StoreCookieChanges({}, added));

    std::vector<std::string> expected;
    for (int i = 5; i < 50; ++i) expected.push_back("old" + std::to_string(i));
    for (int i = 0; i < 5; ++i) expected.push_back("new" + std::to_string(i));
    EXPECT_EQ(Names(Stored(kHost)), expected);
    EXPECT_EQ(Stored("other.test").size(), 1u) << "another domain keeps its own";
}

TEST_F(CookieStoreTest, TheStoreKeepsTheThreeThousandUsedLast) {
    std::vector<std::string> stored;
    for (int domain = 0; domain < 60; ++domain) {
        for (int i = 0; i < 50; ++i) {
            const std::string host = "d" + std::to_string(domain) + ".test";
            // Each of the 3000 cookies gets its own time: c0 has 10000 in d0 up to 10059 in d59,
            // and c1 goes on at 10060. Without ties it is certain which ones are dropped.
            stored.push_back(Used(Cookie("c" + std::to_string(i), "1", host), 10000 + i * 60 + domain));
        }
    }
    WriteStore(stored);
    std::vector<std::string> added;
    for (int i = 0; i < 10; ++i) added.push_back(Cookie("n" + std::to_string(i), "1", "new.test"));
    // This makes 3010 cookies, ten over the limit, while no domain has more than its own fifty.
    // Only the limit on the whole store is at work.
    ASSERT_TRUE(platform::StoreCookieChanges({}, added));

    // The ten used longest ago were the first cookies of the first ten domains.
    for (int domain = 0; domain < 60; ++domain) {
        const auto names = Names(Stored("d" + std::to_string(domain) + ".test"));
        EXPECT_EQ(names.size(), domain < 10 ? 49u : 50u) << domain;
        EXPECT_EQ(names.front(), domain < 10 ? "c1" : "c0") << domain;
    }
    EXPECT_EQ(Stored("new.test").size(), 10u);
}

TEST_F(CookieStoreTest, AHostGetsOnlyTheCookiesItsRequestsMayCarry) {
    const std::string own = Cookie("own", "1");
    const std::string ofDomain = "#HttpOnly_.example.test\tTRUE\t/\tFALSE\t0\tdomain\t1";
    const std::string otherPath = "www.example.test\tFALSE\t/admin\tTRUE\t0\tadmin\t1";
    WriteStore({Used(own, 5), ofDomain, otherPath, Cookie("parent", "1", "example.test"),
                Cookie("below", "1", "sub.www.example.test"), Cookie("other", "1", "other.test"),
                Cookie("expired", "1", kHost, "1000")});
    // Loading goes by domain and expiry alone. The secure cookie for /admin is included, since
    // path and scheme are known only once there is a request.
    EXPECT_EQ(Stored(kHost), (std::vector<std::string>{own, ofDomain, otherPath}));
    EXPECT_EQ(Stored("WWW.EXAMPLE.TEST").size(), 3u);
    // The subdomain flag covers the named domain itself as well as the hosts below it, so both
    // hosts get ofDomain.
    EXPECT_EQ(Stored("example.test"), (std::vector<std::string>{ofDomain, Cookie("parent", "1", "example.test")}));
}

TEST_F(CookieStoreTest, TheCookieNamedForARequestIsTheOneItCarries) {
    ASSERT_TRUE(platform::StoreCookieChanges(
        {}, {"www.example.test\tFALSE\t/\tFALSE\t0\tsid\troot", "www.example.test\tFALSE\t/app\tFALSE\t0\tsid\tapp",
             "#HttpOnly_.example.test\tTRUE\t/\tTRUE\t0\ttoken\tt1"}));
    // Both sid cookies match this path, and the one with the longer path, /app, is chosen over the
    // one for /.
    EXPECT_EQ(platform::FindRequestCookie("http://www.example.test/app/page", "sid"), "sid=app");
    EXPECT_EQ(platform::FindRequestCookie("http://www.example.test/other", "sid"), "sid=root");
    EXPECT_EQ(platform::FindRequestCookie("https://a.example.test/", "token"), "token=t1");
    EXPECT_EQ(platform::FindRequestCookie("http://a.example.test/", "token"), std::nullopt) << "secure";
    EXPECT_EQ(platform::FindRequestCookie("http://other.test/", "sid"), std::nullopt);
    EXPECT_EQ(platform::FindRequestCookie("http://www.example.test/", "none"), std::nullopt);
    EXPECT_EQ(platform::FindRequestCookie("not a url", "sid"), std::nullopt);

    // A store another program left with an expired cookie.
    WriteStore({Cookie("old", "1", kHost, "1000"), Cookie("sid", "kept")});
    EXPECT_EQ(platform::FindRequestCookie("http://www.example.test/", "old"), std::nullopt) << "expired";
    EXPECT_EQ(platform::FindRequestCookie("http://www.example.test/", "sid"), "sid=kept");
}

// A process keeps the store it read until the file changes: every version is seen, also one of
// the same size written within the same tick, and a hand edit.
TEST_F(CookieStoreTest, EveryNewVersionOfTheFileIsRead) {
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("sid", "aaaa")}));
    EXPECT_EQ(Stored(kHost), std::vector<std::string>{Cookie("sid", "aaaa")});
    ASSERT_TRUE(platform::StoreCookieChanges({Cookie("sid", "aaaa")}, {Cookie("sid", "bbbb")}));
    EXPECT_EQ(Stored(kHost), std::vector<std::string>{Cookie("sid", "bbbb")});

    const std::string path = platform::CookieStorePath();
    std::string text = ReadTextFile(path);
    text.replace(text.find("bbbb"), 4, "cccc");
    const auto changed = std::filesystem::last_write_time(path);
    WriteTextFile(path, text);
    // The edit keeps the size and may fall into the same clock tick as the last write, so the time
    // is moved on by a second to make the change visible.
    std::filesystem::last_write_time(path, changed + std::chrono::seconds(1));
    EXPECT_EQ(Stored(kHost), std::vector<std::string>{Cookie("sid", "cccc")});

    // A missing file is a change too: the cookies read before must not be served from memory.
    std::filesystem::remove(path);
    EXPECT_TRUE(Stored(kHost).empty());
}

TEST_F(CookieStoreTest, ALockHeldTooLongFailsTheWriteAndLosesNoStoredCookie) {
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("kept", "1")}));
    // The blocked write below waits this long before it gives up, so a short time keeps the test
    // quick.
    platform::SetFileLockWaitForTesting(std::chrono::milliseconds(300));
    {
        // This is the lock file the store itself uses, the store's path with .lock added. The
        // inner block releases it before the checks that follow.
        const platform::ExclusiveFileLock holder(platform::CookieStorePath() + ".lock");
        ASSERT_TRUE(holder.Held());
        EXPECT_FALSE(platform::StoreCookieChanges({}, {Cookie("new", "1")}));
    }
    // The wait applies to the whole process, so a longer one is set again for the tests that
    // follow.
    platform::SetFileLockWaitForTesting(std::chrono::seconds(10));
    EXPECT_EQ(Stored(kHost), std::vector<std::string>{Cookie("kept", "1")});
}

TEST_F(CookieStoreTest, TheNextWriterRemovesTemporaryFilesLeftOverAMinuteAgo) {
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("a", "1")}));
    // Both names have the form of a writer's temporary file: the store's path, a dot and six
    // characters. One is made 120 seconds old and is removed; the other, 5 seconds old, could
    // still belong to a writer at work.
    const std::string old = platform::CookieStorePath() + ".Zq81Kp";
    const std::string recent = platform::CookieStorePath() + ".Mm3nB2";
    for (const auto& [path, age] : {std::pair{old, 120}, std::pair{recent, 5}}) {
        WriteTextFile(path, "a whole store");
        std::filesystem::last_write_time(path,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age));
    }
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("b", "1")}));
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(recent));
    std::filesystem::remove(recent);
}

}  // namespace
