/*
 * Checks with one table how a file name's extension is found and how it is replaced.
 */
#include <gtest/gtest.h>

#include "app/sites/SiteFileNames.h"

namespace {

TEST(SiteFileNamesTest, TheExtensionStartsAtTheLastDotAfterABackslashOrColon) {
    struct Case {
        const char* name;
        const char* extension;
        const char* changed;  // with "_4.jpg"
    };
    // In "a.b\\c" the last dot stands before the backslash, so there is no extension and the new
    // ending is appended. A dot at the very end is an extension by itself and is replaced.
    for (const Case& c : {
             Case{"harbor.wmv", ".wmv", "harbor_4.jpg"},
             Case{".wmv", ".wmv", "_4.jpg"},
             Case{"harbor", "", "harbor_4.jpg"},
             Case{"", "", "_4.jpg"},
             Case{"a.b.flv", ".flv", "a.b_4.jpg"},
             // "/" belongs to the name.
             Case{"jpg/x.y/z", ".y/z", "jpg/x_4.jpg"},
             Case{"jpg/x/y.flv", ".flv", "jpg/x/y_4.jpg"},
             Case{"a.b\\c", "", "a.b\\c_4.jpg"},
             Case{"a.b:c", "", "a.b:c_4.jpg"},
             Case{"c:\\x.flv", ".flv", "c:\\x_4.jpg"},
             Case{"harbor.", ".", "harbor_4.jpg"},
         }) {
        EXPECT_EQ(SiteFileExt(c.name), c.extension) << c.name;
        EXPECT_EQ(SiteChangeFileExt(c.name, "_4.jpg"), c.changed) << c.name;
    }
}

}  // namespace
