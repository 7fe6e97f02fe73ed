#include <gtest/gtest.h>

#include "app/devices/MovieRename.h"

namespace {

TEST(MovieRenameTest, NineCharactersAreForbiddenInANewName) {
    for (const wchar_t* name : {L"a\\b", L"a/b", L"a:b", L"a*b", L"a?b", L"a\"b", L"a<b", L"a>b", L"a|b"}) {
        EXPECT_TRUE(HoldsForbiddenNameCharacter(name)) << name;
    }
    for (const wchar_t* name : {L"動画 (1).mp4", L"a'b;c", L"", L"..", L"a\tb"}) {
        EXPECT_FALSE(HoldsForbiddenNameCharacter(name)) << name;
    }
}

TEST(MovieRenameTest, OnlyAnotherExtensionComparedWithCaseChangesIt) {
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
    const struct {
        const wchar_t* rowPath;
        const wchar_t* thumbnail;
        const wchar_t* newName;
        TRowRename rename;
    } cases[] = {
        {L"/psp/x.mp4", L"/psp/x.jpg", L"y", {L"/psp/x.mp4", L"/psp/y.mp4", L"/psp/x.jpg", L"/psp/y.jpg"}},
        {L"/psp/x.mp4", L"/psp/x.jpg", L"y.avi", {L"/psp/x.mp4", L"/psp/y.avi", L"/psp/x.jpg", L"/psp/y.jpg"}},
        {L"/psp/x.flv", L"", L"z", {L"/psp/x.flv", L"/psp/z.flv", L"", L""}},
        {L"/psp/x.mp4", L"/psp/x.jpg", L"x.MP4", {L"/psp/x.mp4", L"/psp/x.MP4", L"/psp/x.jpg", L"/psp/x.jpg"}},
        {L"/psp/sub/", L"", L"new", {L"/psp/sub", L"/psp/new", L"", L""}},
    };
    for (const auto& c : cases) {
        const TRowRename rename = PlanRowRename(c.rowPath, c.thumbnail, c.newName);
        EXPECT_EQ(rename.OldPath, c.rename.OldPath) << c.newName;
        EXPECT_EQ(rename.NewPath, c.rename.NewPath) << c.newName;
        EXPECT_EQ(rename.OldThumbnail, c.rename.OldThumbnail) << c.newName;
        EXPECT_EQ(rename.NewThumbnail, c.rename.NewThumbnail) << c.newName;
    }
}

}  // namespace
