/*
 * Checks how host override entries are parsed, which entry wins for a host and port, and where the
 * entries are looked up. Tests of the first two pass text straight to ParseHostOverrides and hand
 * its result to MatchHostOverride. The last goes through FindHostOverride, which reads the process
 * environment and a file. Describe turns a target into one string, so that a single comparison
 * covers its addresses, port and special states.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/net/HostOverrides.h"
#include "tests/support/ScratchFolder.h"

namespace {

using platform::HostOverride;

std::string Describe(const std::optional<HostOverride>& target) {
    if (!target) return "none";
    if (target->unresolvable) return "unresolvable";
    std::string text;
    for (const auto& address : target->addresses) text += address + ",";
    return text + std::to_string(target->port);
}

TEST(HostOverridesTest, ReadsEveryFormOfEntry) {
    // Semicolon, space, tab and newline all part entries, while a comma only parts the addresses
    // within one. Hosts are stored in lower case and IPv6 hosts without their brackets.
    const auto entries = platform::ParseHostOverrides(
        "WWW.Example.test=127.0.0.1:8080; live.example.test:443=[::1]:9443\t*=unresolvable\n"
        "*:80=127.0.0.2:1000,127.0.0.1:1000 [::1]:80=127.0.0.1:81",
        false);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].host, "www.example.test");
    EXPECT_FALSE(entries[0].port);
    EXPECT_EQ(Describe(entries[0].target), "127.0.0.1,8080");
    EXPECT_EQ(entries[1].port, 443);
    EXPECT_EQ(Describe(entries[1].target), "::1,9443");
    EXPECT_EQ(entries[2].host, "*");
    EXPECT_EQ(Describe(entries[2].target), "unresolvable");
    EXPECT_EQ(Describe(entries[3].target), "127.0.0.2,127.0.0.1,1000");
    EXPECT_EQ(entries[4].host, "::1");
}

TEST(HostOverridesTest, SkipsEntriesItCannotRead) {
    // A target needs literal addresses and a port from 1 to 65535, so localhost, 0 and 70000 fail.
    // Addresses of one entry must share a port, which rules out 80 beside 81.
    for (const char* bad :
         {"nohost", "a.test=", "=127.0.0.1:80", "a.test=localhost:80", "a.test=127.0.0.1", "a.test=127.0.0.1:0",
          "a.test=127.0.0.1:70000", "a.test:x=127.0.0.1:80", "a.test=127.0.0.1:80,127.0.0.2:81", "[::1=127.0.0.1:80",
          "a.test=[::1:80", "a.test=127.0.0.1:80,"}) {
        EXPECT_TRUE(platform::ParseHostOverrides(bad, false).empty()) << bad;
    }
    EXPECT_EQ(platform::ParseHostOverrides("bad;b.test=127.0.0.1:1", false).size(), 1u)
        << "one bad entry costs only itself";
}

TEST(HostOverridesTest, TheFileFormHasCommentLines) {
    const auto entries = platform::ParseHostOverrides("# routes of a test\n  # indented\na.test=127.0.0.1:1\n\n", true);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].host, "a.test");
}

TEST(HostOverridesTest, TheMostSpecificEntryWins) {
    // Host with port beats host alone, which beats the star with a port, then the bare star.
    // H.TEST on port 80 therefore gets 2, not the 1 of *:80. Of the two equal h.test entries the
    // first wins, so 4 is never the answer.
    const auto entries = platform::ParseHostOverrides(
        "*=unresolvable *:80=127.0.0.1:1 h.test=127.0.0.1:2 h.test:443=127.0.0.1:3 h.test=127.0.0.1:4", false);
    const struct {
        const char* host;
        std::uint16_t port;
        const char* expected;
    } cases[] = {
        {"h.test", 443, "127.0.0.1,3"},  {"H.TEST", 80, "127.0.0.1,2"},   {"x.test", 80, "127.0.0.1,1"},
        {"x.test", 443, "unresolvable"}, {"h.test", 8080, "127.0.0.1,2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Describe(platform::MatchHostOverride(entries, c.host, c.port)), c.expected)
            << c.host << ":" << c.port;
    }
    EXPECT_EQ(Describe(platform::MatchHostOverride({}, "h.test", 80)), "none");
    // Brackets around the host asked for are ignored too, so it meets the entry stored as ::1.
    EXPECT_EQ(
        Describe(platform::MatchHostOverride(platform::ParseHostOverrides("[::1]=127.0.0.1:5", false), "[::1]", 80)),
        "127.0.0.1,5");
}

TEST(HostOverridesTest, TheEnvironmentComesBeforeTheFile) {
    ScratchFolder scratch;
    WriteTextFile(scratch / "hosts", "# file\nh.test=127.0.0.1:2\nfile.test=127.0.0.1:3\n");
    setenv(platform::kHostOverridesVariable, "h.test=127.0.0.1:1", 1);
    setenv(platform::kHostOverridesFileVariable, (scratch / "hosts").c_str(), 1);
    // h.test stands in both sources and the variable's port 1 wins. file.test is only in the file,
    // which is still consulted when the variable has no match.
    EXPECT_EQ(Describe(platform::FindHostOverride("h.test", 80)), "127.0.0.1,1");
    EXPECT_EQ(Describe(platform::FindHostOverride("file.test", 80)), "127.0.0.1,3");
    EXPECT_EQ(Describe(platform::FindHostOverride("other.test", 80)), "none");
    // The environment belongs to the whole process, so both variables are cleared for later tests.
    // The lookup after that shows that earlier entries are not kept once the variables are gone.
    unsetenv(platform::kHostOverridesVariable);
    unsetenv(platform::kHostOverridesFileVariable);
    EXPECT_EQ(Describe(platform::FindHostOverride("h.test", 80)), "none");
}

}  // namespace
