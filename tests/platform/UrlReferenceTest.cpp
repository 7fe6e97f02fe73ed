/*
 * Checks three pure URL functions with tables of inputs and expected strings: resolving a
 * reference against a base, turning a URL into the form sent in a request, and reading its scheme.
 * The functions share no state, and failure to resolve or to find a scheme shows as an empty
 * string.
 */
#include <gtest/gtest.h>

#include "platform/http/UrlReference.h"

namespace {

// The examples of RFC 3986, section 5.4, against its base.
TEST(UrlReferenceTest, ResolvesByTheRulesOfRfc3986) {
    // The path's last segment, "d;p", is dropped before merging: "../g" becomes /b/c/../g and then
    // /b/g. Steps above the root are ignored, so "../../../g" still gives /g.
    const char* base = "http://a/b/c/d;p?q";
    const struct {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {";x", "http://a/b/c/;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::ResolveUrlReference(base, c.reference), c.expected) << c.reference;
    // A base with a host but no path gets the slash that the merge needs.
    EXPECT_EQ(platform::ResolveUrlReference("http://a", "g"), "http://a/g");
    // Without a scheme the base is not absolute, so nothing can be resolved.
    EXPECT_EQ(platform::ResolveUrlReference("no/base", "g"), "");
}

TEST(UrlReferenceTest, RequestUrlsCarryOnlyWhatARequestLineMay) {
    // The fragment goes, and an empty path becomes "/". Spaces, control characters and each UTF-8
    // byte above ASCII are escaped, but "%41", dot segments and "|" pass unchanged, so an existing
    // escape is not escaped twice.
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"http://h", "http://h/"},
        {"http://h?q=1", "http://h/?q=1"},
        {"http://h/p#frag", "http://h/p"},
        {"http://h/a b?c d", "http://h/a%20b?c%20d"},
        {"http://h/\xE6\x97\xA5", "http://h/%E6%97%A5"},
        {"http://h/x\x01\x7F", "http://h/x%01%7F"},
        {"http://h/a/../b/%41?x=|", "http://h/a/../b/%41?x=|"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::RequestUrl(c.url), c.expected) << c.url;
}

TEST(UrlReferenceTest, SchemesInLowerCase) {
    EXPECT_EQ(platform::UrlScheme("HTTPS://h/"), "https");
    EXPECT_EQ(platform::UrlScheme("/relative"), "");
}

}  // namespace
