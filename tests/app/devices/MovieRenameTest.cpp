/*
 * Checks the rules for renaming a row: which characters a new name may not hold, when the
 * extension changes, and which old and new paths result for the movie and its thumbnail. A row
 * path that ends in a slash is a folder.
 */
#include <gtest/gtest.h>

#include "app/devices/MovieRename.h"

namespace {

TEST(MovieRenameTest, NineCharactersAreForbiddenInANewName) {
    for (const wchar_t* name : {L"a\\b", L"a/b", L"a:b", L"a*b", L"a?b", L"a\"b", L"a<b", L"a>b", L"a|b"}) {
        EXPECT_TRUE(HoldsForbiddenNameCharacter(name)) << name;
    }
    // Only the nine characters count: an empty name, two dots and a tab pass here, so a caller
    // that wants them refused must do so itself.
    for (const wchar_t* name : {L"動画 (1).mp4", L"a'b;c", L"", L"..", L"a\tb"}) {
        EXPECT_FALSE(HoldsForbiddenNameCharacter(name)) << name;
    }
}

TEST(MovieRenameTest, OnlyAnotherExtensionComparedWithCaseChangesIt) {
    // A new name without a dot keeps the extension and changes nothing, while "y." does change it.
    // A folder has no extension, so any in its new name is a change, and the dot in /psp/a.b/x
    // belongs to the folder.
    const struct {
        const wchar_t* rowPath;
        const wchar_t* newName;
        bool changes;
    } cases[] = {
        {L"/psp/x.mp4", L"y", false},    {L"/psp/x.mp4", L"y.mp4", false}, {L"/psp/x.mp4", L"x.MP4", true},
        {L"/psp/x.mp4", L"y.avi", true}, {L"/psp/x.mp4", L"y.", true},     {L"/psp/sub/", L"new", false},
        {L"/psp/sub/", L"new.d", true},  {L"/psp/a.b/x", L"y", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ChangesExtension(c.rowPath, c.newName), c.changes) << c.newName;
}

TEST(MovieRenameTest, TheNewPathsStayInTheRowsFolderAndKeepTheExtensionsWhereTheNameHasNone) {
    // A folder's paths come back without the slash at the end, and a row without a thumbnail gets
    // two empty thumbnail paths. Where only the movie's extension changes, the old and new
    // thumbnail paths are equal, so whoever carries out the plan must expect a rename onto itself.
    const struct {
        const char* rowPath;
        const char* thumbnail;
        const wchar_t* newName;
        TRowRename rename;
    } cases[] = {
        {"/psp/x.mp4", "/psp/x.jpg", L"y", {"/psp/x.mp4", "/psp/y.mp4", "/psp/x.jpg", "/psp/y.jpg"}},
        {"/psp/x.mp4", "/psp/x.jpg", L"y.avi", {"/psp/x.mp4", "/psp/y.avi", "/psp/x.jpg", "/psp/y.jpg"}},
        {"/psp/x.flv", "", L"z", {"/psp/x.flv", "/psp/z.flv", "", ""}},
        {"/psp/x.mp4", "/psp/x.jpg", L"x.MP4", {"/psp/x.mp4", "/psp/x.MP4", "/psp/x.jpg", "/psp/x.jpg"}},
        {"/psp/sub/", "", L"new", {"/psp/sub", "/psp/new", "", ""}},
        // A folder's dot is part of its name, not an extension to keep.
        {"/psp/a.b/", "", L"c", {"/psp/a.b", "/psp/c", "", ""}},
        // Names that are no UTF-8 keep their bytes; the new name is written as UTF-8.
        {"/p\xe9/caf\xe9.mp4",
         "/p\xe9/caf\xe9.jpg",
         L"caf\u00e9",
         {"/p\xe9/caf\xe9.mp4", "/p\xe9/caf\xc3\xa9.mp4", "/p\xe9/caf\xe9.jpg", "/p\xe9/caf\xc3\xa9.jpg"}},
    };
    for (const auto& c : cases) {
        const TRowRename rename = PlanRowRename(c.rowPath, c.thumbnail, c.newName);
        EXPECT_EQ(rename.OldPath, c.rename.OldPath) << c.rowPath;
        EXPECT_EQ(rename.NewPath, c.rename.NewPath) << c.rowPath;
        EXPECT_EQ(rename.OldThumbnail, c.rename.OldThumbnail) << c.rowPath;
        EXPECT_EQ(rename.NewThumbnail, c.rename.NewThumbnail) << c.rowPath;
    }
}

}  // namespace
