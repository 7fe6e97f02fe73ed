#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "platform/http/CookieStore.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace {

std::string Cookie(const std::string& name, const std::string& value, const std::string& domain = "www.example.test",
                   const std::string& expires = "0") {
    return domain + "\tFALSE\t/\tFALSE\t" + expires + "\t" + name + "\t" + value;
}

class CookieStoreTest : public ::testing::Test {
protected:
    FreshCookieStore fresh;
};

TEST_F(CookieStoreTest, StoresIntoAPrivateNetscapeFileInTheSettingsFolder) {
    EXPECT_EQ(platform::CookieStorePath(), std::string(std::getenv("XDG_DATA_HOME")) + "/HERON Devices/orbitClip3/cookies.txt");
    EXPECT_TRUE(platform::LoadCookies().empty());
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("session", "abc")}));
    EXPECT_EQ(platform::LoadCookies(), std::vector<std::string>{Cookie("session", "abc")});

    const std::string text = ReadTextFile(platform::CookieStorePath());
    EXPECT_EQ(text.rfind("# Netscape HTTP Cookie File\n", 0), 0u);
    struct stat info{};
    ASSERT_EQ(stat(platform::CookieStorePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CookieStoreTest, TheFoldersItMakesArePrivate) {
    ScratchFolder scratch;
    ScopedEnv data("XDG_DATA_HOME", scratch / "data");
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("session", "abc")}));
    for (const char* folder : {"data", "data/HERON Devices", "data/HERON Devices/orbitClip3"}) {
        struct stat info{};
        ASSERT_EQ(stat((scratch / folder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(CookieStoreTest, MergesIntoWhatOthersStoredMeanwhile) {
    const auto before = platform::LoadCookies();
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("theirs", "1")}));  // another process
    ASSERT_TRUE(platform::StoreCookieChanges(before, {Cookie("mine", "2")}));
    EXPECT_EQ(platform::LoadCookies(), (std::vector<std::string>{Cookie("theirs", "1"), Cookie("mine", "2")}));
}

TEST_F(CookieStoreTest, ReplacesAndRemovesOnlyWhatTheClientChanged) {
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("a", "1"), Cookie("b", "1"), Cookie("c", "1")}));
    const auto before = platform::LoadCookies();
    ASSERT_TRUE(platform::StoreCookieChanges(before, {Cookie("a", "1"), Cookie("b", "1"), Cookie("c", "newer")}))
        << "another process meanwhile";
    // This client replaced a and removed b and c; c was changed by someone else since it loaded.
    ASSERT_TRUE(platform::StoreCookieChanges(before, {Cookie("a", "2")}));
    EXPECT_EQ(platform::LoadCookies(), (std::vector<std::string>{Cookie("a", "2"), Cookie("c", "newer")}));
}

TEST_F(CookieStoreTest, TheHttpOnlyMarkAndTheLeadingDotNameTheSameCookie) {
    const std::string plain = ".example.test\tTRUE\t/\tFALSE\t0\tid\t1";
    const std::string marked = "#HttpOnly_.Example.test\tTRUE\t/\tFALSE\t0\tid\t2";
    ASSERT_TRUE(platform::StoreCookieChanges({}, {plain}));
    ASSERT_TRUE(platform::StoreCookieChanges({plain}, {marked}));
    EXPECT_EQ(platform::LoadCookies(), std::vector<std::string>{marked});
}

TEST_F(CookieStoreTest, DropsExpiredCookiesAndKeepsSessionCookies) {
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("old", "1", "www.example.test", "1000"),
                                                  Cookie("session", "1"),
                                                  Cookie("lasting", "1", "www.example.test", "4102444800")}));
    EXPECT_EQ(platform::LoadCookies(), (std::vector<std::string>{Cookie("session", "1"),
                                                                 Cookie("lasting", "1", "www.example.test", "4102444800")}));
}

TEST_F(CookieStoreTest, KeepsLinesItDoesNotUnderstand) {
    std::filesystem::create_directories(std::filesystem::path(platform::CookieStorePath()).parent_path());
    WriteTextFile(platform::CookieStorePath(), "# a comment\nnot a cookie line\n" + Cookie("a", "1") + "\r\n");
    EXPECT_EQ(platform::LoadCookies(), std::vector<std::string>{Cookie("a", "1")});
    ASSERT_TRUE(platform::StoreCookieChanges({}, {Cookie("b", "1")}));
    const std::string text = ReadTextFile(platform::CookieStorePath());
    EXPECT_NE(text.find("\nnot a cookie line\n"), std::string::npos);
    EXPECT_EQ(text.find("# a comment"), std::string::npos);
}

TEST_F(CookieStoreTest, WritersAtTheSameTimeLoseNothing) {
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([i] {
            for (int round = 0; round < 5; ++round) {
                const auto before = platform::LoadCookies();
                auto after = before;
                after.push_back(Cookie("w" + std::to_string(i) + "r" + std::to_string(round), "1"));
                EXPECT_TRUE(platform::StoreCookieChanges(before, after));
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(platform::LoadCookies().size(), 40u);
}

TEST_F(CookieStoreTest, AStoreThatCannotBeWrittenFailsQuietly) {
    ScratchFolder scratch;
    const std::string saved = std::getenv("XDG_DATA_HOME");
    WriteTextFile(scratch / "HERON Devices", "a file where the folder belongs");
    setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
    EXPECT_FALSE(platform::StoreCookieChanges({}, {Cookie("a", "1")}));
    EXPECT_TRUE(platform::LoadCookies().empty());
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
