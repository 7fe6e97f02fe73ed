/*
 * Checks the Scheduler's tray icon class against a recording notification area, so no screen area
 * is needed. MakeIcon gives the recorder to the icon and keeps a plain pointer to it, through
 * which the tests play the area's own events, such as a double click or a balloon that went away.
 * The records are kept in the fixture and can be read after the icon has gone.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/Encoding.h"
#include "platform/vcl/Application.h"
#include "scheduler/UnicodeTrayIcon.h"

using platform::NotifyIconData;

namespace {

// The notification area as the icon sees it: every call with its record.
class RecordingNotifyIcon : public platform::NotifyIconHost {
public:
    struct Call {
        std::string what;  // "add", "modify", "delete"
        NotifyIconData data;
    };

    // Holds only a reference to the list, because the icon owns this object and the "delete" call
    // must still be readable once both are destroyed.
    explicit RecordingNotifyIcon(std::vector<Call>& calls) : calls_(calls) {}

    bool Add(const NotifyIconData& data) override { return Record("add", data); }
    bool Modify(const NotifyIconData& data) override { return Record("modify", data); }
    bool Delete() override { return Record("delete", {}); }
    void SetPopupMenu(QMenu* menu) override { popupMenu = menu; }

    QMenu* popupMenu = nullptr;

private:
    bool Record(const std::string& what, const NotifyIconData& data) {
        calls_.push_back({what, data});
        return true;
    }
    std::vector<RecordingNotifyIcon::Call>& calls_;
};

class UnicodeTrayIconTest : public testing::Test {
protected:
    UnicodeTrayIconTest() { Application->Title = "orbitClip3 スケジューラー"; }
    // The application object is shared by the whole process, so the title is put back for other
    // tests.
    ~UnicodeTrayIconTest() override { Application->Title = savedTitle; }

    std::unique_ptr<TUnicodeTrayIcon> MakeIcon() {
        auto host = std::make_unique<RecordingNotifyIcon>(calls);
        // Taken before the move empties host. The pointer is good only as long as the icon lives.
        shell = host.get();
        return std::make_unique<TUnicodeTrayIcon>(std::move(host));
    }
    // Needs at least one recorded call, and the reference may dangle after the next one, since the
    // list can grow and move.
    const NotifyIconData& Last() { return calls.back().data; }

    // Initialised before the constructor's body runs, so it holds the title from before the
    // change.
    AnsiString savedTitle = Application->Title;
    std::vector<RecordingNotifyIcon::Call> calls;
    RecordingNotifyIcon* shell = nullptr;
};

// U+1F600 takes two UTF-16 units.
const std::wstring kWide = L"\U0001F600";

TEST_F(UnicodeTrayIconTest, TheIconIsAddedWithTheApplicationTitleAsItsTipAndDeletedAtTheEnd) {
    auto icon = MakeIcon();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "add");
    EXPECT_TRUE(Last().hasTip);
    EXPECT_EQ(Last().tip, L"orbitClip3 スケジューラー");
    EXPECT_FALSE(Last().showBalloon);
    icon.reset();
    EXPECT_EQ(calls.back().what, "delete");
}

TEST_F(UnicodeTrayIconTest, TextsAreCutToTheLengthsOfTheAreasFields) {
    // The limit is 255 UTF-16 units, and a pair is never cut in half: 254 letters and a pair make
    // 256 units, so the pair goes as a whole and 254 remain. With 253 letters the pair just fits
    // and the "b" is dropped.
    const struct {
        const char* what;
        std::wstring given;
        std::wstring kept;
    } cases[] = {
        {"short", L"猫", L"猫"},
        {"300 characters", std::wstring(300, L'字'), std::wstring(255, L'字')},
        {"exactly 255", std::wstring(255, L'a'), std::wstring(255, L'a')},
        {"a pair that would be split", std::wstring(254, L'a') + kWide, std::wstring(254, L'a')},
        {"a pair that fits", std::wstring(253, L'a') + kWide + L"b", std::wstring(253, L'a') + kWide},
    };
    auto icon = MakeIcon();
    for (const auto& c : cases) {
        icon->SetBalloonText(c.given);
        EXPECT_EQ(calls.back().what, "modify") << c.what;
        EXPECT_EQ(Last().balloonText, c.kept) << c.what;
    }
    icon->SetBalloonTitle(std::wstring(100, L'題'));
    EXPECT_EQ(Last().balloonTitle, std::wstring(63, L'題'));
    // The title's limit is 63 units: 62 and a pair make 64, so the pair is dropped.
    icon->SetBalloonTitle(std::wstring(62, L'題') + kWide);
    EXPECT_EQ(Last().balloonTitle, std::wstring(62, L'題'));
}

TEST_F(UnicodeTrayIconTest, TheTipIsTheTitlesFirst127UnitsAndAnEmptyTitleGivesNone) {
    // The tip holds 127 units: 126 letters and a pair would make 128, so only the letters stay.
    const struct {
        const char* what;
        std::wstring title;
        bool hasTip;
        std::wstring tip;
    } cases[] = {
        {"200 characters", std::wstring(200, L'x'), true, std::wstring(127, L'x')},
        {"a pair at the end", std::wstring(126, L'x') + kWide, true, std::wstring(126, L'x')},
        {"empty", L"", false, L""},
    };
    for (const auto& c : cases) {
        // Set before MakeIcon, because the icon takes its tip from the title when it is added.
        Application->Title = platform::WideToUtf8(c.title);
        calls.clear();
        auto icon = MakeIcon();
        EXPECT_EQ(Last().hasTip, c.hasTip) << c.what;
        EXPECT_EQ(Last().tip, c.tip) << c.what;
    }
}

TEST_F(UnicodeTrayIconTest, TheBalloonComesWithEveryUpdateUntilTheAreaSaysItWent) {
    auto icon = MakeIcon();
    icon->SetBalloonTitle(L"orbitClip3");
    icon->SetBalloonText(L"月曜の猫 を開始します。");
    EXPECT_FALSE(Last().showBalloon) << "title and text alone show nothing";

    icon->ShowBalloon(platform::NIIF_INFO);
    EXPECT_TRUE(Last().showBalloon);
    EXPECT_EQ(Last().balloonIcon, platform::NIIF_INFO);
    EXPECT_EQ(Last().balloonTitle, L"orbitClip3");
    EXPECT_EQ(Last().balloonText, L"月曜の猫 を開始します。");

    // Still up: every update hands the balloon over again.
    const std::size_t before = calls.size();
    icon->SetIcon(QIcon());
    EXPECT_EQ(calls.size(), before) << "a null icon is ignored";
    QPixmap picture(16, 16);
    // A new QPixmap has undefined contents until it is filled.
    picture.fill(Qt::red);
    icon->SetIcon(QIcon(picture));
    EXPECT_TRUE(Last().showBalloon);
    EXPECT_FALSE(Last().icon.isNull());
    icon->SetBalloonTitle(L"次");
    EXPECT_TRUE(Last().showBalloon);
    EXPECT_TRUE(icon->UpdateIcon());
    EXPECT_TRUE(Last().showBalloon);

    // Gone: one update without it, and no balloon until the next ShowBalloon.
    shell->OnBalloonGone();
    // The icon answers the event with an update of its own, so the area no longer holds a record
    // that asks for the balloon.
    EXPECT_EQ(calls.back().what, "modify");
    EXPECT_FALSE(Last().showBalloon);
    // Texts set while no balloon is up are kept but do not bring it back; the next ShowBalloon
    // shows the latest ones.
    icon->SetBalloonText(L"別");
    icon->SetBalloonTitle(L"別");
    EXPECT_FALSE(Last().showBalloon);
    icon->ShowBalloon(platform::NIIF_INFO);
    EXPECT_TRUE(Last().showBalloon);
    EXPECT_EQ(Last().balloonText, L"別");
}

TEST_F(UnicodeTrayIconTest, ADoubleClickReachesItsEventWithTheButtonAndTheMenuGoesToTheArea) {
    auto icon = MakeIcon();
    // The four values are button, shift state, x and y, in the order in which the handler below
    // receives them.
    shell->OnDoubleClick({2, 4, 10, 20});  // nothing assigned: nothing happens

    std::vector<std::string> clicks;
    icon->OnDblClick = [&](TUnicodeTrayIcon* sender, int button, unsigned shift, int x, int y) {
        EXPECT_EQ(sender, icon.get());
        clicks.push_back(std::to_string(button) + " " + std::to_string(shift) + " " + std::to_string(x) + "," +
                         std::to_string(y));
    };
    shell->OnDoubleClick({0, 0, 1, 2});
    shell->OnDoubleClick({2, 4, 10, 20});
    EXPECT_EQ(clicks, (std::vector<std::string>{"0 0 1,2", "2 4 10,20"}));

    QMenu menu;
    // The menu is a local of the test and the area receives the same pointer, not a copy.
    icon->SetPopupMenu(&menu);
    EXPECT_EQ(shell->popupMenu, &menu);
}

}  // namespace
