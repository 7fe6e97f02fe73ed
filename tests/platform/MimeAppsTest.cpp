/*
 * Checks which desktop file is found as the default application for a MIME type. The fixture lays
 * out configuration and data folders below a scratch folder and points the XDG variables at them,
 * which keeps the machine's own lists out of the result. Each test installs desktop files, writes
 * mimeapps.list files and compares the path that the lookup returns.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fs/MimeApps.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace {

constexpr const char* kHttp = "x-scheme-handler/http";

// A configuration home, two configuration folders, a data home and two data folders, all empty.
class MimeAppsTest : public ::testing::Test {
protected:
    MimeAppsTest() {
        for (const char* folder :
             {"config", "etc1", "etc2", "data/applications", "share1/applications", "share2/applications"}) {
            std::filesystem::create_directories(root / folder);
        }
    }

    // Overwrites a file of the same name, which lets a test change a list between two lookups.
    void Write(const std::string& file, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root / file).parent_path());
        WriteTextFile(root / file, text);
    }
    // An installed desktop file.
    std::string Install(const std::string& folder, const std::string& id) {
        Write(folder + "/applications/" + id, "[Desktop Entry]\nExec=" + id + " %u\n");
        return root / (folder + "/applications/" + id);
    }
    static std::string Defaults(const std::string& ids) {
        return "[Default Applications]\nx-scheme-handler/http=" + ids + "\n";
    }

    // Must stay the first member: the variables below are built from its path, and members are
    // constructed in the order of their declaration.
    ScratchFolder root;
    ScopedEnv configHome{"XDG_CONFIG_HOME", root / "config"};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", root / "etc1" + ":" + root / "etc2"};
    ScopedEnv dataHome{"XDG_DATA_HOME", root / "data"};
    ScopedEnv dataDirs{"XDG_DATA_DIRS", root / "share1" + ":" + root / "share2"};
    // Unset, so that the desktop the tests run under cannot bring its own list into play.
    ScopedEnv desktop{"XDG_CURRENT_DESKTOP", nullptr};
};

TEST_F(MimeAppsTest, TheFirstInstalledEntryOfTheListsInTheirOrder) {
    EXPECT_EQ(platform::DefaultApplicationFile(kHttp), "") << "no list";
    const std::string firefox = Install("share2", "firefox-esr.desktop");
    const std::string chromium = Install("share1", "chromium.desktop");
    Write("etc2/mimeapps.list", Defaults("chromium.desktop"));
    EXPECT_EQ(platform::DefaultApplicationFile(kHttp), chromium);
    // The user's list comes first; what it names but is not installed is passed over.
    Write("config/mimeapps.list",
          "# mine\n[Added Associations]\nx-scheme-handler/http=chromium.desktop;\n"
          "[Default Applications]\nx-scheme-handler/https=chromium.desktop\n"
          " x-scheme-handler/http = missing.desktop;firefox-esr.desktop;\n");
    // Chromium stands in this list only as an added association and for https, and neither answers
    // for http. Of the two http entries the first is not installed, so the second wins.
    EXPECT_EQ(platform::DefaultApplicationFile(kHttp), firefox);
    Write("config/mimeapps.list", Defaults("missing.desktop;"));
    EXPECT_EQ(platform::DefaultApplicationFile(kHttp), chromium) << "on to the next list";
    // A desktop's own list before the common one of its folder.
    Write("etc1/mimeapps.list", Defaults("chromium.desktop"));
    Write("etc1/xfce-mimeapps.list", Defaults("firefox-esr.desktop"));
    EXPECT_EQ(platform::DefaultApplicationFile(kHttp), chromium);
    // The names are tried in turn and in lower case: ubuntu has no list here, and XFCE leads to
    // xfce-mimeapps.list.
    ScopedEnv desktops("XDG_CURRENT_DESKTOP", "ubuntu:XFCE");
    EXPECT_EQ(platform::DefaultApplicationFile(kHttp), firefox);
}

TEST_F(MimeAppsTest, ListsOfTheDataFoldersAndTheDesktopFileOfTheDataHomeFirst) {
    Install("share1", "browser.desktop");
    // The same id is installed in two folders. The data home wins, although the list naming the id
    // lies in share2.
    const std::string own = Install("data", "browser.desktop");
    Write("share2/applications/mimeapps.list", Defaults("browser.desktop"));
    EXPECT_EQ(platform::DefaultApplicationFile(kHttp), own);
}

TEST_F(MimeAppsTest, AnIdNamesAFileNeverAPath) {
    Install("share1", "browser.desktop");
    Write("share1/other.desktop", "[Desktop Entry]\nExec=other\n");
    // Joined to share1/applications, "../other.desktop" would lead to a file that exists, so the
    // empty answer means that the id was refused, not that nothing was there.
    Write("config/mimeapps.list", Defaults("../other.desktop;applications/browser.desktop"));
    EXPECT_EQ(platform::DefaultApplicationFile(kHttp), "");
}

}  // namespace
