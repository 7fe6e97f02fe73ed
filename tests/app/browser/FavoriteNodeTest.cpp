/*
 * Checks how a favourites folder on disk and an order stored in the registry turn into the
 * children of a node. A test writes folders, shortcut files and a binary "Order" value, calls
 * LoadChildren on the root, and compares the children's names in sequence. Tests that go deeper
 * call LoadChildren again on a child node, which reads its own folder and its own registry key.
 * The fixture points XDG_DATA_HOME at a scratch folder, so the same Favorites() path serves the
 * helpers that write and the nodes that read. One test skips the disk and times ApplyMenuOrder on
 * children built in memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/browser/FavoriteNode.h"
#include "app/foundation/Utility.h"
#include "common/SettingsFolder.h"
#include "platform/fs/FindFiles.h"
#include "platform/registry/Registry.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/PathUtils.h"
#include "tests/app/browser/MenuOrderBytes.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitingFifo.h"

namespace {

// The calling thread's CPU time, which other processes' load leaves alone.
std::chrono::nanoseconds ThreadCpuTime() {
    // Starts at zero so that a failing clock_gettime gives no time at all rather than an
    // indeterminate value.
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return std::chrono::seconds(cpu.tv_sec) + std::chrono::nanoseconds(cpu.tv_nsec);
}

// The order of the top folder. A subfolder's key is this one plus a backslash and the folder's
// name for each level, as in "\\News\\Sub".
const AnsiString kOrderKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Favorites";

// A settings folder and a settings store of the test's own.
class FavoriteNodeTest : public testing::Test {
protected:
    // The favourites folder, narrow, with its trailing "/".
    static std::string Favorites() { return platform::WideToUtf8(TFavoriteNode::GetFavoritesFolder()); }

    // A failing ASSERT in these helpers leaves only the helper, not the test that called it. It
    // also needs a function returning void.
    static void MakeFolder(const std::string& relative) { ASSERT_TRUE(ForceDirectories(Favorites() + relative)); }
    static void MakeLink(const std::string& relative, const std::wstring& url) {
        // Makes the folders above the link first, so a test can ask for "News/Sub/p.url" without a
        // MakeFolder call.
        ASSERT_TRUE(ForceDirectories(ExtractFilePath(Favorites() + relative)));
        ASSERT_TRUE(CreateInternetShortcut(platform::Utf8ToWide(Favorites() + relative), url));
    }
    static void StoreOrder(const AnsiString& key, const std::string& stream) {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key, true));
        // The length is passed along because the stream holds zero bytes, which would cut it short
        // as a C string.
        registry.WriteBinaryData("Order", stream.data(), stream.size());
    }

    // Folders B and a, the links c.url and Z.URL, and two files that are no links.
    static void MakeTheFourItems() {
        // The cases are mixed on purpose: a comparison by character code would give B, Z, a, c
        // instead of a, B, c, Z.
        MakeFolder("B");
        MakeFolder("a");
        MakeLink("c.url", L"http://c.example.test/");
        MakeLink("Z.URL", L"http://z.example.test/");
        WriteTextFile(Favorites() + "readme.txt", "text");
        // Holds a proper shortcut but has ".url" in the middle of its name, so it shows that only
        // the ending makes a link.
        MakeLink("x.url.bak", L"http://x.example.test/");
    }

    static std::vector<std::wstring> Names(const TFavoriteNode& node) {
        std::vector<std::wstring> names;
        for (const TFavoriteNodePtr& child : node.Children) names.push_back(child->Name);
        return names;
    }

    // Members are built in the order of their declaration, and dataHome takes its value from
    // data.path(), so data has to come first. Destruction runs the other way round, so the folder
    // outlives the variable that names it.
    ScratchFolder data;
    ScopedEnv dataHome{"XDG_DATA_HOME", data.path()};
    FreshRegistry registry;
    TFavoriteNode root;
};

TEST_F(FavoriteNodeTest, WithoutAnOrderTheFoldersAndLinksComeByNameWithoutRegardToCase) {
    MakeTheFourItems();
    root.LoadChildren();
    ASSERT_EQ(Names(root), (std::vector<std::wstring>{L"a", L"B", L"c", L"Z"}));
    const std::vector<int> links{0, 0, 1, 1};
    const std::vector<int> images{TFavoriteNode::kFolderImage, TFavoriteNode::kFolderImage, TFavoriteNode::kLinkImage,
                                  TFavoriteNode::kLinkImage};
    for (std::size_t i = 0; i < root.Children.size(); ++i) {
        EXPECT_EQ(root.Children[i]->IsLink, links[i]) << i;
        EXPECT_EQ(root.Children[i]->ImageIndex, images[i]) << i;
        // INT_MAX is the index of a child that no order entry places; here no order is stored at
        // all.
        EXPECT_EQ(root.Children[i]->OrderIndex, INT_MAX) << i;
    }
    EXPECT_EQ(root.Children[2]->Url, L"http://c.example.test/");
    EXPECT_EQ(root.Children[3]->FileName, L"Z.URL");
    EXPECT_EQ(root.Children[0]->Url, L"");
}

TEST_F(FavoriteNodeTest, AnOrderPlacesTheItemsItNamesFirstAndLeavesTheRestInListingOrder) {
    MakeTheFourItems();
    // Both names differ in case from the files B and c.url, so entries must match without regard
    // to case.
    StoreOrder(kOrderKey, MenuOrderStream(2, MenuOrderEntry(L"b", 0) + MenuOrderEntry(L"C.URL", 1)));
    std::vector<std::wstring> unnamed;
    // The two items without an entry are expected as FindFiles returns them, because a directory
    // listing need not be sorted by name.
    for (const platform::FoundFile& entry : platform::FindFiles(Favorites() + "*.*")) {
        if (entry.Name == "a") unnamed.push_back(L"a");
        if (entry.Name == "Z.URL") unnamed.push_back(L"Z");
    }
    root.LoadChildren();
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"B", L"c", unnamed.at(0), unnamed.at(1)}));
    EXPECT_EQ(root.Children[0]->OrderIndex, 0);
    EXPECT_EQ(root.Children[1]->OrderIndex, 1);
    EXPECT_EQ(root.Children[2]->OrderIndex, INT_MAX);
}

// Each stream names Z.URL first in a good entry, which must play no part once the stream fails.
TEST_F(FavoriteNodeTest, AnUnusableOrderGivesNameOrder) {
    MakeTheFourItems();
    const std::string placesZ = MenuOrderEntry(L"Z.URL", 0);
    std::string sizeNine = MenuOrderEntry(L"a", 1);
    // Replaces the four little-endian size bytes at the start of the entry; the rest stays as a
    // good entry has it.
    sizeNine.replace(0, 4, std::string{9, 0, 0, 0});
    std::string sizeZero = sizeNine;
    // The other three size bytes are zero already, so clearing the lowest one makes the whole size
    // 0.
    sizeZero[0] = 0;
    const struct {
        const char* what;
        std::string stream;
    } cases[] = {
        {"second header word 3", MenuOrderStream(1, placesZ, 3)},
        {"an unterminated name", MenuOrderStream(2, placesZ + UnterminatedMenuOrderEntry(L"a"))},
        {"entry size 9", MenuOrderStream(2, placesZ + sizeNine)},
        // Standing still on it would take 2^32 rounds.
        {"entry size 0", MenuOrderStream(0xFFFFFFFF, placesZ + sizeZero)},
        {"an empty value", ""},
    };
    // The same root is loaded in each round, so every load also has to replace the children of the
    // round before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreOrder(kOrderKey, c.stream);
        root.LoadChildren();
        EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"a", L"B", L"c", L"Z"}));
    }
    // A value of another type.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kOrderKey, true));
    // Takes the place of the binary value left by the last case, so "Order" now exists but holds
    // text.
    registry.WriteString("Order", "Z.URL");
    root.LoadChildren();
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"a", L"B", L"c", L"Z"}));
}

TEST_F(FavoriteNodeTest, ASubFoldersOrderIsKeptUnderItsRelativePath) {
    MakeFolder("News/Sub");
    MakeLink("News/x.url", L"http://x.example.test/");
    MakeLink("News/y.url", L"http://y.example.test/");
    MakeLink("News/Sub/p.url", L"http://p.example.test/");
    MakeLink("News/Sub/q.url", L"http://q.example.test/");
    // Each key names a link of the folder below it, which would come first if that folder read the
    // key above its own.
    StoreOrder(kOrderKey, MenuOrderStream(1, MenuOrderEntry(L"x.url", 0)));
    // News has no p.url of its own, so index 2 matches nothing there, and x.url has no entry. The
    // result is y at 0, Sub at 1, then x.
    StoreOrder(kOrderKey + "\\News", MenuOrderStream(3, MenuOrderEntry(L"y.url", 0) + MenuOrderEntry(L"Sub", 1) +
                                                            MenuOrderEntry(L"p.url", 2)));
    StoreOrder(kOrderKey + "\\News\\Sub", MenuOrderStream(1, MenuOrderEntry(L"q.url", 0)));

    root.LoadChildren();
    ASSERT_EQ(Names(root), std::vector<std::wstring>{L"News"});
    // The reference is good only as long as root is not loaded again, since a load replaces the
    // children.
    TFavoriteNode& news = *root.Children[0];
    EXPECT_EQ(news.Path, L"News/");
    news.LoadChildren();
    EXPECT_EQ(Names(news), (std::vector<std::wstring>{L"y", L"Sub", L"x"}));
    TFavoriteNode& sub = *news.Children[1];
    EXPECT_EQ(sub.Path, L"News/Sub/");
    sub.LoadChildren();
    EXPECT_EQ(Names(sub), (std::vector<std::wstring>{L"q", L"p"}));
}

TEST_F(FavoriteNodeTest, AnOrderOfTwentyThousandItemsIsAppliedAtOnce) {
    constexpr int kCount = 20000;
    std::string entries;
    for (int i = 0; i < kCount; ++i) {
        const std::wstring name = L"link" + std::to_wstring(i);
        // No files stand behind these children: ApplyMenuOrder rearranges what Children already
        // holds.
        root.Children.push_back(std::make_shared<TFavoriteNode>(name + L".url", name, 1, L"http://example.test/",
                                                                TFavoriteNode::kLinkImage));
        // The last item first; the names in another case than the files'.
        entries += MenuOrderEntry(L"LINK" + std::to_wstring(i) + L".URL", kCount - 1 - i);
    }
    StoreOrder(kOrderKey, MenuOrderStream(kCount, entries));

    // ApplyMenuOrder returns true for the folder without children as well, so the result tells
    // that the order was usable, not that something moved.
    const auto cpu = [](TFavoriteNode& node) {
        const auto start = ThreadCpuTime();
        EXPECT_TRUE(node.ApplyMenuOrder());
        return ThreadCpuTime() - start;
    };
    // Reading and parsing the value alone: the same order over a folder without children.
    TFavoriteNode empty;
    // Measured first, as the yardstick for the speed of the machine the test runs on.
    const auto reading = cpu(empty);
    // A search per entry took seconds beyond that; the placing itself now costs next to nothing.
    EXPECT_LT(cpu(root), 3 * reading + std::chrono::milliseconds(500));
    ASSERT_EQ(root.Children.size(), std::size_t{kCount});
    EXPECT_EQ(root.Children.front()->Name, L"link19999");
    EXPECT_EQ(root.Children.back()->Name, L"link0");
    // Index 1 belongs to link19998, since 20000 - 1 - 19998 = 1.
    EXPECT_EQ(root.Children[1]->OrderIndex, 1);
}

TEST_F(FavoriteNodeTest, ANodesFields) {
    MakeFolder("News");
    // A folder whose name starts with a dot is listed like the others, and the dot sorts it before
    // "News".
    MakeFolder(".x");
    MakeLink("News/Site.url", L"https://site.example.test/日本");
    // Has the right section but no URL key, so it must be missing from the names expected below.
    WriteTextFile(Favorites() + "News/no-url.url", "[InternetShortcut]\r\nIconIndex=0\r\n");
    // Section and key in any case, and a folder named like a link.
    WriteTextFile(Favorites() + "News/lower.url", "[internetshortcut]\nurl = http://lower.example.test/\n");
    MakeFolder("News/folder.url");

    EXPECT_EQ(root.Path, L"");
    EXPECT_EQ(root.ImageIndex, -1);
    EXPECT_EQ(root.GetFullPath(), platform::WideToUtf8(GetSettingsFolder().Text()) + "Favorites/");
    root.LoadChildren();
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L".x", L"News"}));
    TFavoriteNode& news = *root.Children[1];
    news.LoadChildren();
    ASSERT_EQ(Names(news), (std::vector<std::wstring>{L"folder.url", L"lower", L"Site"}));
    // Whether a child is a link depends on what it is on disk, not on its name alone; the folder
    // also keeps ".url" in its Name.
    EXPECT_EQ(news.Children[0]->IsLink, 0);
    EXPECT_EQ(news.Children[1]->Url, L"http://lower.example.test/");

    const TFavoriteNode& site = *news.Children[2];
    // Path ends in "/" for a link too, although it leads to a file, and so do GetFullPath and
    // FileSystemPath.
    EXPECT_EQ(site.Path, L"News/Site.url/");
    EXPECT_EQ(site.FileName, L"Site.url");
    EXPECT_EQ(site.Name, L"Site");
    EXPECT_EQ(site.Url, L"https://site.example.test/日本");
    EXPECT_EQ(site.IsLink, 1);
    EXPECT_EQ(site.GetFullPath(), Favorites() + "News/Site.url/");
    EXPECT_EQ(site.FileSystemPath, "News/Site.url/");

    const TFavoriteNode made(L"News", L"News", 0, L"", 0);
    EXPECT_EQ(made.Path, L"News/");
    EXPECT_EQ(made.FileName, L"News");
}

TEST_F(FavoriteNodeTest, ALinkThatIsNoRegularFileOrLargerThan64KiBIsLeftOutWithoutWaiting) {
    MakeLink("c.url", L"http://c.example.test/");
    const std::string shortcut = "[InternetShortcut]\r\nURL=http://full.example.test/\r\n;";
    // The shortcut text ends in ";", so the filler reads as an INI comment and cannot spoil the
    // URL. This file is exactly 65536 bytes long, the largest size still accepted; the next one
    // has a single byte more.
    WriteTextFile(Favorites() + "full.url", shortcut + std::string(64 * 1024 - shortcut.size(), 'x'));
    WriteTextFile(Favorites() + "large.url", shortcut + std::string(64 * 1024 - shortcut.size() + 1, 'x'));
    // Reading this device never reaches an end, and its reported size is 0, so a check of the size
    // alone would let it through.
    ASSERT_EQ(symlink("/dev/zero", (Favorites() + "zero.url").c_str()), 0);
    // Opening a named pipe for reading normally blocks until a writer comes, which would hang the
    // whole load.
    const WaitingFifo fifo(Favorites() + "fifo.url");
    root.LoadChildren();
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"c", L"full"}));
    EXPECT_EQ(fifo.WaitedReaders(), 0);
}

TEST_F(FavoriteNodeTest, ANameThatIsNoUtf8IsListedAndItsFileFoundAgain) {
    // "fête" and "café" in Latin-1.
    const std::string folder = "f\xEAte";
    MakeFolder(folder);
    WriteTextFile(Favorites() + "caf\xE9.url", "[InternetShortcut]\r\nURL=http://cafe.example.test/\r\n");
    WriteTextFile(Favorites() + folder + "/caf\xE9.url", "[InternetShortcut]\r\nURL=http://inner.example.test/\r\n");
    root.LoadChildren();
    // The link comes before the folder, so the name order does not put folders first. Each byte
    // that is not UTF-8 shows as U+FFFD.
    ASSERT_EQ(Names(root), (std::vector<std::wstring>{L"caf\uFFFD", L"f\uFFFDte"}));
    EXPECT_EQ(root.Children[0]->Url, L"http://cafe.example.test/");
    // The narrow path keeps the byte E9 as it is on disk, which the wide name can no longer give
    // back.
    EXPECT_EQ(root.Children[0]->FileSystemPath, "caf\xE9.url/");

    TFavoriteNode& inner = *root.Children[1];
    // The folder can be found only through its narrow path, because its wide name has lost the
    // byte EA.
    inner.LoadChildren();
    ASSERT_EQ(Names(inner), std::vector<std::wstring>{L"caf\uFFFD"});
    EXPECT_EQ(inner.Children[0]->Url, L"http://inner.example.test/");
}

TEST_F(FavoriteNodeTest, ReadingAgainGivesTheSameChildrenAndALinkHasNone) {
    MakeTheFourItems();
    root.LoadChildren();
    const std::vector<std::wstring> first = Names(root);
    root.LoadChildren();
    EXPECT_EQ(Names(root), first);
    // A load that appended to the old children would give 8.
    ASSERT_EQ(root.Children.size(), 4u);

    // Index 2 is c.url, after the folders a and B.
    TFavoriteNode& link = *root.Children[2];
    ASSERT_EQ(link.IsLink, 1);
    link.LoadChildren();
    EXPECT_TRUE(link.Children.empty());
}

TEST_F(FavoriteNodeTest, AFolderThatCannotBeListedKeepsTheChildrenAndAnEmptyOneHasNone) {
    MakeLink("c.url", L"http://c.example.test/");
    root.LoadChildren();
    ASSERT_EQ(Names(root), std::vector<std::wstring>{L"c"});

    const std::string favorites = ExcludeTrailingPathDelimiter(Favorites());
    // With the folder moved away the listing fails, which must not be taken for an empty folder:
    // the old children stay.
    ASSERT_EQ(std::rename(favorites.c_str(), (data / "elsewhere").c_str()), 0);
    root.LoadChildren();
    EXPECT_EQ(Names(root), std::vector<std::wstring>{L"c"});
    EXPECT_FALSE(DirectoryExists(favorites)) << "reading never creates the folder";

    // A plain file in the folder's place makes the listing fail in another way, with the same
    // result.
    WriteTextFile(favorites, "a file");
    root.LoadChildren();
    EXPECT_EQ(Names(root), std::vector<std::wstring>{L"c"});

    // The file has to go before a folder of that name can be made. The new folder can be listed
    // and is empty, so this time the children are cleared.
    ASSERT_TRUE(DeleteFile(favorites));
    MakeFolder("");
    root.LoadChildren();
    EXPECT_TRUE(root.Children.empty());
}

}  // namespace
