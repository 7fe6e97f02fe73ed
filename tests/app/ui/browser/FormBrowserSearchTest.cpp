/*
 * Exercises the browser tab form against a scripted local web server: the provider search box and
 * its icons, the favourites menu, the dialog that adds a favourite, and the command that opens the
 * favourites folder. The fixture empties the shared folders and builds the task list first. A test
 * then prepares settings, icons, shortcuts or server answers before it calls Open, which creates
 * the tab and starts recording main frame navigations. The helpers type, click and pop up menus as
 * a user would, then return what came of it as plain strings. Work that finishes later is polled
 * for with WaitUntil, and teardown waits for the background threads to end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWidgetAction>

#include "app/browser/FavoriteNode.h"
#include "app/foundation/ConfigManager.h"
#include "app/foundation/Utility.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/SkinDraw.h"
#include "app/ui/SkinResource.h"
#include "app/ui/browser/FormAddFavorite.h"
#include "app/ui/browser/FormBrowser.h"
#include "app/ui/controls/KxPaintButton.h"
#include "common/SettingsFolder.h"
#include "platform/gui/PaintBox.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "platform/thread/Thread.h"
#include "platform/ui/MessageBox.h"
#include "tests/app/ui/browser/BrowserTestEnvironment.h"
#include "tests/app/ui/browser/RecordingBrowser.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/ModalScripts.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// The position is the provider's number: it is the stored setting, the index of the menu item and
// the input of IconColour. The strings are also the base names of the cached files, so the order
// must stay in step with the form's own.
const char* const kIconIds[] = {"Google", "Nicovideo", "Nicolive", "Lumicast", "Youtube", "AmebaVision", "Mixi"};

// A distinct colour for each provider's icon.
QColor IconColour(int provider) { return QColor::fromHsv(provider * 45, 255, 200).toRgb(); }

// A solid 16 by 16 icon. PNG is lossless, so the drawing tests can compare pixels with IconColour
// exactly. Hues are 45 apart, so provider 6 has hue 270 and none wraps round to repeat another.
std::string IconPng(int provider) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(IconColour(provider));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Names are appended directly to this path and to that of Favorites, so both must end with a
// separator.
std::string SettingsFolder() { return platform::WideToUtf8(GetSettingsFolder().Text()); }
std::string Favorites() { return platform::WideToUtf8(TFavoriteNode::GetFavoritesFolder()); }

// Creates the parent folders too, so a relative name such as "News/one.url" also makes the folder
// News.
void WriteShortcut(const std::string& relative, const std::string& url) {
    fs::create_directories(fs::path(Favorites() + relative).parent_path());
    WriteTextFile(Favorites() + relative, "[InternetShortcut]\r\nURL=" + url + "\r\n");
}

// The browser tab over the real engine with the task list it reports to, both shown; the settings
// store, the icon folder and the favourites folder start empty.
class SearchAndFavoritesTest : public testing::Test {
protected:
    // The registry and scratch folder members already exist when this body runs. The program
    // folder and its Transcoding.ini are put in place before the skin and the settings are loaded
    // and the task list is built.
    SearchAndFavoritesTest() {
        TestWeb().Reset();
        fs::remove_all(SettingsFolder() + "favicons");
        fs::remove_all(Favorites());
        platform::SetProgramFolderForTesting(program.path());
        WriteTextFile(program / "Transcoding.ini", "[Item0]\nTitle=MP3\nType=audio\nCommand0=Custom:ConvertAudio\n");
        SkinResource.Load();
        GetConfigManager()->LoadSettings();
        tasks.reset(new TTranscodingForm(nullptr));
        TranscodingForm = tasks.get();
    }
    // The tab goes before the task list it reports to, and each global pointer is cleared once its
    // form is gone. Threads may outlive the form that started them, so their end is awaited here
    // while the scratch folder still exists; the members are destroyed only after this body.
    ~SearchAndFavoritesTest() override {
        tab.reset();
        BrowserForm = nullptr;
        tasks.reset();
        TranscodingForm = nullptr;
        EXPECT_TRUE(WaitUntil([] { return RunningSelfFreeingThreads() == 0; }));
        platform::SetProgramFolderForTesting("");
    }

    // Can be called again within a test to get a fresh tab that reads the settings and icon folder
    // anew. The navigations recorded so far are kept.
    void Open() {
        tab.reset(new TBrowserForm(nullptr));
        BrowserForm = tab.get();
        // The capture copies the form's own handler before the assignment replaces it, so the form
        // still sees each navigation. The address is recorded before that handler runs, and so is
        // kept even if the handler cancels; subframes are left out.
        tab->wbBrowser->OnBeforeNavigate2 = [this, bound = tab->wbBrowser->OnBeforeNavigate2](
                                                QObject* sender, const std::string& url, bool mainFrame, bool& cancel) {
            if (mainFrame) navigated.push_back(url);
            bound(sender, url, mainFrame, cancel);
        };
        tab->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    }
    // Closes the tab as the user would, and answers the stored provider.
    int CloseAndReadProvider() {
        tab->Close();
        // The default of -100 lies outside the provider range and outside the values the tests
        // store, so a setting that was never written can't pass for a provider.
        return GetConfigManager()->ReadInteger("Browser", "SearchProvider", -100);
    }
    // Call this before Open: with all the files in place the tab has nothing to fetch.
    static void CacheIcons() {
        fs::create_directories(SettingsFolder() + "favicons");
        for (int i = 0; i < 7; ++i) WriteTextFile(SettingsFolder() + "favicons/" + kIconIds[i] + ".png", IconPng(i));
    }
    // Returns the address that the Return key led to. The count is taken before the key press, so
    // waiting for it to grow keeps an earlier search's address from being taken for this one's.
    std::string Search(const QString& text) {
        tab->edtSearch->setText(text);
        const std::size_t before = navigated.size();
        QTest::keyClick(tab->edtSearch, Qt::Key_Return);
        EXPECT_TRUE(WaitUntil([&] { return navigated.size() > before; }));
        return navigated.empty() ? "" : navigated.back();
    }
    // Loads a page of the fixture server and waits until it completed.
    void Load(const std::string& url) {
        bool done = false;
        tab->wbBrowser->OnDocumentComplete = [&done, bound = tab->wbBrowser->OnDocumentComplete](
                                                 QObject* sender, const std::string& completed) {
            bound(sender, completed);
            done = true;
        };
        tab->Navigate(url);
        EXPECT_TRUE(WaitUntil([&] { return done; })) << url;
        // The page's analysis can go on after the document has completed, so it is waited for
        // separately.
        EXPECT_TRUE(WaitUntil([&] { return !tab->AnalysisRunning(); }));
    }

    // The favourites menu as it opens: its items' texts, "-" for a separator.
    static Texts Items(const QMenu& menu) {
        Texts texts;
        for (const QAction* item : menu.actions()) {
            texts.push_back(item->isSeparator() ? "-" : item->text().toStdString());
        }
        return texts;
    }
    // The texts are read after the click because the menu is filled when it pops up. It is hidden
    // again so that the next call starts from a closed menu.
    Texts OpenFavorites() {
        tab->pbtnFavoriteClick(tab->pbtnFavorite);
        EXPECT_TRUE(tab->pmFavoriteMenu->isVisible());
        Texts texts = Items(*tab->pmFavoriteMenu);
        tab->pmFavoriteMenu->hide();
        return texts;
    }
    // Matches the whole text exactly, and the first match wins. A missing item is recorded as a
    // failure without ending the test, and the result is then null.
    QAction* Favorite(const QMenu& menu, const std::string& text) {
        for (QAction* item : menu.actions()) {
            if (item->text().toStdString() == text) return item;
        }
        ADD_FAILURE() << "no item " << text;
        return nullptr;
    }
    // The folder's submenu as it opens.
    Texts OpenFolder(const std::string& name) {
        QAction* folder = Favorite(*tab->pmFavoriteMenu, name);
        if (!folder || !folder->menu()) return {"no folder"};
        // Popping up the submenu is what makes it read its folder; until then it holds a single
        // placeholder.
        folder->menu()->popup(QPoint());
        Texts texts = Items(*folder->menu());
        folder->menu()->hide();
        return texts;
    }

    // Declared first, so it is set up before the constructor body loads the settings and is
    // destroyed after the other members.
    FreshRegistry registry;
    ScratchFolder program;
    FormPtr<TTranscodingForm> tasks;
    FormPtr<TBrowserForm> tab;
    // Main frame addresses in the order they were requested, over all tabs opened by one test.
    Texts navigated;
};

// The entries that come before the favourites, with "-" standing for a separator as in Items. An
// empty favourites folder leaves just these.
const Texts kFixedItems = {"お気に入りに追加(&A)...", "お気に入りの整理(&O)...", "-", "最新の状態に更新(&R)", "-"};

// Takes the first list by value, so kFixedItems itself is not changed.
Texts With(Texts texts, const Texts& more) {
    texts.insert(texts.end(), more.begin(), more.end());
    return texts;
}

TEST_F(SearchAndFavoritesTest, TheStoredProviderIsClampedAndTheChosenOneSearchesAndIsStored) {
    CacheIcons();
    // The providers run from 0 to 6, so 9 is brought down to 6, and the -1 further on is raised to
    // 0.
    GetConfigManager()->WriteInteger("Browser", "SearchProvider", 9);
    Open();
    EXPECT_EQ(Search("x"), "http://video.mixi.jp/search_video.pl?keyword=x&mode=search");
    EXPECT_EQ(CloseAndReadProvider(), 6);

    GetConfigManager()->WriteInteger("Browser", "SearchProvider", -1);
    Open();
    // The space becomes "+" and the ampersand "%26"; left as it is, "&" would end the query and
    // make "c" a parameter of its own. Other characters are sent as percent-encoded UTF-8, three
    // bytes for each of the two below.
    EXPECT_EQ(Search("a b&c"), "http://www.google.co.jp/search?hl=ja&q=a+b%26c&num=100");
    EXPECT_EQ(Search("動画"), "http://www.google.co.jp/search?hl=ja&q=%E5%8B%95%E7%94%BB&num=100");
    EXPECT_EQ(Search(""), "http://www.google.co.jp/search?hl=ja&q=&num=100");
    EXPECT_EQ(tab->edtSearch->text(), "") << "the key was swallowed";

    Open();
    QMenu& menu = *tab->pmSearchProvider;
    ASSERT_EQ(menu.actions().size(), 7);
    EXPECT_EQ(menu.actions()[4]->objectName(), "miYoutube");
    EXPECT_EQ(menu.actions()[4]->text(), "YouTube");
    tab->pbSearchProviderClick(tab->pbSearchProvider);
    ASSERT_TRUE(menu.isVisible());
    // QRect's bottom is the last row inside the rectangle, so one more pixel puts the menu
    // directly below the box.
    EXPECT_EQ(menu.geometry().topLeft(),
              tab->mapToGlobal(tab->pbSearchProvider->geometry().bottomLeft() + QPoint(0, 1)));
    // The mouse over the item makes it the active one; a click chooses it.
    QWidget* youtube = static_cast<QWidgetAction*>(menu.actions()[4])->defaultWidget();
    QTest::mouseMove(youtube);
    EXPECT_TRUE(WaitUntil([&] { return menu.activeAction() == menu.actions()[4]; }));
    QTest::mouseClick(youtube, Qt::LeftButton);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(Search("a b"), "http://www.youtube.com/results?search_query=a+b");
    // The icon is a solid square in the middle of the box, so the centre pixel alone tells which
    // provider is shown.
    const QImage box = tab->pbSearchProvider->grab().toImage();
    EXPECT_EQ(box.pixelColor(box.width() / 2, box.height() / 2), IconColour(4));
    EXPECT_EQ(CloseAndReadProvider(), 4);
}

TEST_F(SearchAndFavoritesTest, TheProvidersIconsAreFetchedOnceAndThenComeFromTheFolder) {
    // In the order of kIconIds, because entry i is answered with the icon of provider i.
    const std::pair<const char*, const char*> sources[] = {
        {"www.google.com", "/favicon.ico"},
        {"www.nicovideo.jp", "/favicon.ico"},
        {"live.nicovideo.jp", "/img/favicon.ico"},
        {"static.lumicast.tv", "/static/images/favicon.ico"},
        {"www.youtube.com", "/favicon.ico"},
        {"vision.ameba.jp", "/favicon.ico"},
        {"mixi.jp", "/favicon.ico"},
    };
    for (int i = 0; i < 7; ++i) {
        TestWeb().Script(sources[i].first, sources[i].second, FixtureAnswer::Text(IconPng(i), 200, "image/png"));
    }
    // Only the icons: the engine may still send a request of the test before.
    const auto iconsAsked = [] {
        Texts asked;
        for (const FixtureRequest& request : TestWeb().Requests()) {
            if (request.path.ends_with("favicon.ico")) asked.push_back(request.host + request.path);
        }
        // The icons are fetched in the background and may be asked for in any order, so the list
        // is sorted before it is compared.
        std::sort(asked.begin(), asked.end());
        return asked;
    };
    // Must come before Open, which starts the requests. The call is static, as what it resets is
    // not tied to one tab.
    TBrowserForm::RequestProviderIconsAgainForTesting();
    Open();
    ASSERT_TRUE(WaitUntil([&] { return iconsAsked().size() >= 7; }));
    // A request reaching the server doesn't mean its icon has been stored, so the threads must
    // also end before the results are checked.
    ASSERT_TRUE(WaitUntil([] { return RunningSelfFreeingThreads() == 0; }));
    EXPECT_EQ(iconsAsked(),
              (Texts{"live.nicovideo.jp/img/favicon.ico", "mixi.jp/favicon.ico",
                     "static.lumicast.tv/static/images/favicon.ico", "vision.ameba.jp/favicon.ico",
                     "www.google.com/favicon.ico", "www.nicovideo.jp/favicon.ico", "www.youtube.com/favicon.ico"}));

    tab->hide();
    tab->show();
    EXPECT_EQ(RunningSelfFreeingThreads(), 0) << "a second show fetches nothing";
    tab->Close();
    for (const char* id : kIconIds) {
        EXPECT_TRUE(fs::exists(SettingsFolder() + "favicons/" + id + ".png")) << id;
    }
    // Makes the next tab look for its icons again. The files saved in the first round satisfy it,
    // so the total of requests stays at seven.
    TBrowserForm::RequestProviderIconsAgainForTesting();
    Open();
    EXPECT_EQ(RunningSelfFreeingThreads(), 0) << "every icon came from the folder";
    EXPECT_EQ(iconsAsked().size(), 7u);
}

TEST_F(SearchAndFavoritesTest, TheProviderBoxAndItemsAreDrawnWithTheirIcons) {
    CacheIcons();
    GetConfigManager()->WriteInteger("Browser", "SearchProvider", 3);
    Open();
    // A fixed size makes the icon's place known. Centring 16 pixels in 30 by 21 leaves 7 to the
    // left and, rounded down, 2 above, so the icon covers x 7 to 22 and y 2 to 17.
    tab->pbSearchProvider->resize(30, 21);
    const auto canvas = [](QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    };
    // The skin's background drawn alone serves as the reference: outside the icon, the painted box
    // must match it pixel for pixel.
    QImage label = canvas(QSize(30, 21));
    {
        QPainter painter(&label);
        DrawSkinImage(painter, "Edit_Label", label.rect(), 0, 0, 1, 0);
    }
    QImage box = canvas(QSize(30, 21));
    {
        QPainter painter(&box);
        tab->pbSearchProviderPaint(tab->pbSearchProvider, painter);
    }
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool onIcon = x >= 7 && x <= 22 && y >= 2 && y <= 17;
            EXPECT_EQ(box.pixelColor(x, y), onIcon ? IconColour(3) : label.pixelColor(x, y)) << x << "," << y;
        }
    }

    // In an item 22 high the 16 pixel icon starts at y 3 and ends at 18, with x running from 2 to
    // 17. The selection border lies one pixel inside the item, from (1,1) to (118,20), so the
    // outermost corners stay white in both states.
    const QRect item(0, 0, 120, 22);
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        QImage drawn = canvas(item.size());
        {
            QPainter painter(&drawn);
            tab->miSearchProviderAdvancedDrawItem(tab->pmSearchProvider->actions()[1], painter, item, selected);
        }
        const QColor white(Qt::white);
        const QColor border = SkinResource.GetColor("Border");
        EXPECT_EQ(drawn.pixelColor(2, 3), IconColour(1));
        EXPECT_EQ(drawn.pixelColor(17, 18), IconColour(1));
        EXPECT_EQ(drawn.pixelColor(0, 11), white);
        EXPECT_EQ(drawn.pixelColor(18, 11), white);
        EXPECT_EQ(drawn.pixelColor(19, 11), white);
        // The shape of the glyphs depends on the font, so any dark pixel counts as text. The area
        // searched, rows 2 to 19, leaves out the border's rows 1 and 20, so a selected item can't
        // pass by its border.
        bool text = false;
        for (int x = 20; x < 60 && !text; ++x) {
            for (int y = 2; y < 20 && !text; ++y) text = drawn.pixelColor(x, y).value() < 128;
        }
        EXPECT_TRUE(text) << "the caption from x 20";
        EXPECT_EQ(drawn.pixelColor(0, 0), white);
        EXPECT_EQ(drawn.pixelColor(1, 1), selected ? border : white);
        EXPECT_EQ(drawn.pixelColor(118, 20), selected ? border : white);
        EXPECT_EQ(drawn.pixelColor(119, 21), white);
    }
}

TEST_F(SearchAndFavoritesTest, TheFavoritesMenuMirrorsTheFolderUntilItIsRefreshed) {
    // The names are chosen to show the rules: folders come before shortcuts, each group is sorted
    // without regard to case, the extension is matched in either case and dropped, and files that
    // don't end in it are left out.
    fs::create_directories(Favorites() + "B");
    fs::create_directories(Favorites() + "a");
    WriteShortcut("c.url", "http://www.example.test/c.html");
    WriteShortcut("Z.URL", "http://www.example.test/z.html");
    WriteTextFile(Favorites() + "readme.txt", "text");
    WriteShortcut("x.url.bak", "http://www.example.test/x.html");
    Open();
    EXPECT_EQ(OpenFavorites(), With(kFixedItems, {"a", "B", "c", "Z"}));
    // Rebuilding must replace the old entries; if it added to them, the list would grow with each
    // round.
    for (int i = 0; i < 10; ++i) {
        tab->miRefreshFavoritesClick(tab->miRefreshFavorites);
        tab->pmFavoriteMenu->hide();
    }
    EXPECT_EQ(Items(*tab->pmFavoriteMenu), With(kFixedItems, {"a", "B", "c", "Z"})) << "ten rebuilds";

    WriteShortcut("News/one.url", "http://www.example.test/one.html");
    EXPECT_EQ(OpenFavorites(), With(kFixedItems, {"a", "B", "c", "Z"})) << "read at the first popup only";
    tab->miRefreshFavoritesClick(tab->miRefreshFavorites);
    EXPECT_TRUE(tab->pmFavoriteMenu->isVisible()) << "the menu opens again";
    tab->pmFavoriteMenu->hide();
    EXPECT_EQ(OpenFavorites(), With(kFixedItems, {"a", "B", "c", "News", "Z"}));

    QAction* news = Favorite(*tab->pmFavoriteMenu, "News");
    ASSERT_TRUE(news && news->menu());
    EXPECT_EQ(news->menu()->actions().size(), 1) << "the placeholder until the folder opens";
    // Written after the refresh but before the folder is first opened, so it does appear. The next
    // shortcut comes after that opening and stays out until another refresh.
    WriteShortcut("News/two.url", "http://www.example.test/two.html");
    EXPECT_EQ(OpenFolder("News"), (Texts{"one", "two"}));
    WriteShortcut("News/three.url", "http://www.example.test/three.html");
    EXPECT_EQ(OpenFolder("News"), (Texts{"one", "two"}));
    // The refresh rebuilds the items, so the pointer held in news is not used from here on;
    // OpenFolder looks the folder up by name again.
    tab->miRefreshFavoritesClick(tab->miRefreshFavorites);
    tab->pmFavoriteMenu->hide();
    EXPECT_EQ(OpenFolder("News"), (Texts{"one", "three", "two"}));

    TestWeb().Script("www.example.test", "/c.html", FixtureAnswer::Text("<html><body>c</body></html>"));
    Favorite(*tab->pmFavoriteMenu, "c")->trigger();
    EXPECT_EQ(tab->edtUrl->text(), "http://www.example.test/c.html");
    // The address box changes at once, while the request reaches the server later and has to be
    // waited for.
    EXPECT_TRUE(WaitUntil([&] { return !TestWeb().Requests("/c.html").empty(); }));
    EXPECT_EQ(navigated.back(), "http://www.example.test/c.html");
}

TEST_F(SearchAndFavoritesTest, AddingAFavoriteWritesAShortcutUnderAFreeName) {
    Open();
    EXPECT_FALSE(tab->miAddToFavorite->isEnabled()) << "before the first page";
    const std::string page = "http://www.example.test/t.html";
    TestWeb().Script("www.example.test", "/t.html",
                     FixtureAnswer::Text("<html><head><title>T</title></head><body>t</body></html>"));
    Load(page);
    EXPECT_TRUE(tab->miAddToFavorite->isEnabled());
    fs::create_directories(Favorites() + "News/Sport");

    // The steps are registered before the click because the dialog opens inside the handler. Each
    // list must end with a click on OK or Cancel, so that the dialog is closed and the files can
    // be checked as soon as this returns.
    const auto add = [&](std::vector<ModalStep> steps) {
        ExpectModal("AddFavoriteForm", std::move(steps));
        tab->miAddToFavoriteClick(tab->miAddToFavorite);
    };
    // Casting to a reference throws if another dialog turns up, rather than yielding a null
    // pointer.
    const auto form = [](TDialogForm& dialog) -> TAddFavoriteForm& { return dynamic_cast<TAddFavoriteForm&>(dialog); };
    const ModalStep ok = [&](TDialogForm& dialog) { form(dialog).btnOk->click(); };
    add({[&](TDialogForm& dialog) {
             TAddFavoriteForm& f = form(dialog);
             EXPECT_EQ(f.Caption(), "お気に入りに追加");
             EXPECT_EQ(f.lblName->text(), "名前(&N):");
             EXPECT_EQ(f.lblFolder->text(), "作成先(&R):");
             EXPECT_EQ(f.btnCancel->text(), "キャンセル");
             EXPECT_EQ(f.edtName->text(), "T");
             // The first entry is the favourites folder itself, where a shortcut goes if no other
             // is chosen; index 2 is therefore News/Sport.
             ASSERT_EQ(f.cmbFolder->count(), 3);
             EXPECT_EQ(f.cmbFolder->itemText(1), "News");
             EXPECT_EQ(f.cmbFolder->itemText(2), "News/Sport");
             f.edtName->clear();
             EXPECT_FALSE(f.btnOk->isEnabled());
             f.edtName->setText("T");
             EXPECT_TRUE(f.btnOk->isEnabled());
         },
         ok});
    EXPECT_EQ(ReadTextFile(Favorites() + "T.url"), "[InternetShortcut]\r\nURL=" + page + "\r\n");
    EXPECT_EQ(OpenFavorites(), With(kFixedItems, {"News", "T"}));

    // An empty title doesn't replace the last one, so the name offered is still "T". T.url already
    // exists, and the new shortcut gets the next free name, T(1).url.
    tab->wbBrowserTitleChange(tab->wbBrowser, L"");
    add({ok});
    EXPECT_TRUE(fs::exists(Favorites() + "T(1).url")) << "the title stayed and the first file too";
    // A slash would split the name into a folder and a file, so it is stored as its full-width
    // form.
    add({[&](TDialogForm& dialog) { form(dialog).edtName->setText("a/b"); }, ok});
    EXPECT_TRUE(fs::exists(Favorites() + "a／b.url"));
    // Cancels with News/Sport chosen. Had this written a file, the same choice confirmed next
    // would find T.url taken and produce T(1).url there, which is checked below.
    add({[&](TDialogForm& dialog) {
        form(dialog).cmbFolder->setCurrentIndex(2);
        form(dialog).btnCancel->click();
    }});
    add({[&](TDialogForm& dialog) { form(dialog).cmbFolder->setCurrentIndex(2); }, ok});
    EXPECT_TRUE(fs::exists(Favorites() + "News/Sport/T.url"));
    EXPECT_EQ(OpenFavorites(), With(kFixedItems, {"a／b", "News", "T", "T(1)"}));
    EXPECT_FALSE(fs::exists(Favorites() + "News/Sport/T(1).url")) << "Cancel wrote nothing";

    // The name box holds at most 999 of the 1200 characters, and the file name is cut further when
    // the shortcut is written.
    tab->wbBrowserTitleChange(tab->wbBrowser, std::wstring(1200, L'長'));
    add({[&](TDialogForm& dialog) { EXPECT_EQ(form(dialog).edtName->text().size(), 999); }, ok});
    // Counts the top folder only: T, T(1), the one with the full-width slash and the long one make
    // four. The shortcut in News/Sport isn't visited, as the iterator doesn't descend.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(Favorites())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 4u) << "a long title still makes a file, its name cut to fit";
}

TEST_F(SearchAndFavoritesTest, OrganizingOpensTheFolderAndTheMenuReadsItAgain) {
    Open();
    EXPECT_EQ(OpenFavorites(), kFixedItems);
    // Clears what earlier runs logged, so that waiting for a non-empty log waits for this opening.
    // The opener runs on its own and may write after the click has returned.
    fs::remove(TestOpenerLog());
    tab->miOrganizeFavoriteClick(tab->miOrganizeFavorite);
    EXPECT_TRUE(WaitUntil([] { return !ReadTextFile(TestOpenerLog()).empty(); }));
    EXPECT_EQ(ReadTextFile(TestOpenerLog()), Favorites() + "|\n");
    // Added without a refresh, yet it must show: organizing makes the next popup read the folder
    // again, while an ordinary popup keeps the list it has.
    WriteShortcut("new.url", "http://www.example.test/new.html");
    EXPECT_EQ(OpenFavorites(), With(kFixedItems, {"new"}));
}

TEST_F(SearchAndFavoritesTest, OrganizingWithoutAProgramForTheFolderSaysSo) {
    Open();
    // Stays in force to the end of the test, so it also covers an opening that fails after the
    // click has returned.
    const FailingOpenerScope failing;
    // The expected box is registered before the click; the count left falls to zero once it has
    // been shown and answered.
    ExpectMessageBox("開くプログラムが見つかりません。\n'" + Favorites() + "'", "orbitClip3",
                     platform::MB_OK | platform::MB_ICONERROR, platform::IDOK);
    tab->miOrganizeFavoriteClick(tab->miOrganizeFavorite);
    EXPECT_TRUE(WaitUntil([] { return ExpectedMessageBoxesLeft() == 0; }));
}

}  // namespace
