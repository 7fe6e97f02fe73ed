/*
 * Exercises TFaviconManager: loading cached pictures from its folder, downloading those it lacks,
 * decoding and saving them, and what happens when a download fails, drags on or outlives its
 * manager. Request() starts a download whose end event stores the icon, and that event runs while
 * the test pumps the main thread's queue, so a test waits for it before it looks at GetIcon(). The
 * fixture gives each test a settings folder, a web server that answers for the site hosts, and a
 * recorder for message boxes, which several tests expect to stay empty.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>

#include "app/browser/FaviconManager.h"
#include "common/SettingsFolder.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "platform/thread/Thread.h"
#include "platform/vcl/PathUtils.h"
#include "tests/app/browser/FaviconManagerTestAccess.h"
#include "tests/app/browser/IconBytes.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/RecordingMessageBoxHost.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitingFifo.h"

namespace {

using namespace std::chrono_literals;

// For a download, which waits for the fixture server's answers.
void PumpUntil(const std::function<bool()>& done) {
    // Returns without a failure when the time runs out, so callers check the condition again
    // afterwards.
    const auto limit = std::chrono::steady_clock::now() + kFixtureAnswersLimit;
    while (!done() && std::chrono::steady_clock::now() < limit) platform::CheckSynchronize(10);
}

// A 2 × 2 icon with an alpha channel and one masked pixel, and what it decodes to.
const std::string kIcon = IconBytes({.pixels = {0x80FF0000, 0xFF00FF00, 0x400000FF, 0xC0123456}, .masked = {3}});
// The fourth pixel is the masked one: 0xC0123456 becomes 0x00123456, losing its alpha but keeping
// its colour.
const std::vector<QRgb> kIconPixels{0x80FF0000, 0xFF00FF00, 0x400000FF, 0x00123456};

// Lists the pixels row by row from the top, so pixel (x, y) is at y * width + x. A null image
// gives an empty list, which turns a comparison with kIconPixels into a plain failure instead of a
// crash.
std::vector<QRgb> Pixels(const QImage* image) {
    std::vector<QRgb> pixels;
    if (!image) return pixels;
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x) pixels.push_back(image->pixel(x, y));
    }
    return pixels;
}

std::string PngBytes(QColor colour) {
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before the image is saved; what it receives lands in
    // `bytes`.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

FixtureAnswer IconAnswer(const std::string& bytes) { return FixtureAnswer::Text(bytes, 200, "image/x-icon"); }

// A settings folder of the test's own, with the site hosts served by the fixture web server.
class FaviconCacheTest : public testing::Test {
protected:
    void SetUp() override { cache.SetFolder(Folder()); }

    // Ends in a slash, so tests append file names directly.
    static std::wstring Folder() { return GetSettingsFolder().Text() + L"favicons/"; }
    static std::string FolderPath() { return platform::WideToUtf8(Folder()); }

    // Until every download of `icons` has run its end event.
    static void WaitForDownloads(const TFaviconManager& icons) {
        // A failed ASSERT here leaves this helper but not the test that called it, which goes on
        // to its own checks.
        PumpUntil([&] { return TFaviconManagerTestAccess::Running(icons).empty(); });
        ASSERT_TRUE(TFaviconManagerTestAccess::Running(icons).empty());
    }

    // The program's wait for its self-freeing threads, once it shuts down.
    static void EndOfRun() {
        // The flag is set before the wait and cleared after it, since later tests in the same
        // process would otherwise run as if the program were shutting down.
        platform::SetMainThreadShuttingDown(true);
        CancelAndWaitForSelfFreeingThreads();
        platform::SetMainThreadShuttingDown(false);
    }

    // The order of the members matters: `dataHome` needs the path of `data`, and `routes` needs
    // `web`. `cache` comes last and is therefore destroyed first, while its folder, the server and
    // the routes still exist.
    ScratchFolder data;
    ScopedEnv dataHome{"XDG_DATA_HOME", data.path()};
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    RecordingMessageBoxHost boxes;
    TFaviconManager cache;
};

TEST_F(FaviconCacheTest, ACachedFileServesItsIdInAnyCaseWithoutARequest) {
    ASSERT_TRUE(ForceDirectories(FolderPath()));
    // The second name shows that the extension is matched in any case too.
    for (const char* name : {"google.png", "Google.PNG"}) {
        SCOPED_TRACE(name);
        WriteTextFile(FolderPath() + name, PngBytes(Qt::red));
        // Skipped: no picture, no ".png", a folder.
        WriteTextFile(FolderPath() + "Youtube.png", "not a picture");
        WriteTextFile(FolderPath() + "Mixi.gif", PngBytes(Qt::blue));
        ASSERT_TRUE(ForceDirectories(FolderPath() + "Lumicast.png"));

        // A new manager for each name, so no icon of the previous round can serve this one.
        TFaviconManager icons;
        icons.SetFolder(Folder());
        icons.LoadCachedIcons();
        ASSERT_NE(icons.GetIcon(L"Google"), nullptr);
        EXPECT_EQ(icons.GetIcon(L"GOOGLE"), icons.GetIcon(L"google"));
        EXPECT_EQ(icons.GetIcon(L"Google")->pixel(2, 2), QColor(Qt::red).rgba());
        // The two names with an extension show that it is not part of the id.
        for (const wchar_t* missing : {L"Youtube", L"Mixi", L"Mixi.gif", L"Lumicast", L"Google.png"}) {
            EXPECT_EQ(icons.GetIcon(missing), nullptr) << platform::WideToUtf8(missing);
        }
        // True although nothing is fetched: an icon already loaded counts as success, and the
        // empty list of running downloads proves that none was started.
        EXPECT_TRUE(icons.Request(L"Google", "http://www.google.com/"));
        EXPECT_TRUE(TFaviconManagerTestAccess::Running(icons).empty());
        // Otherwise google.png would still lie there in the second round and could answer for
        // Google.PNG.
        ASSERT_TRUE(DeleteFile(FolderPath() + name));
    }
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(FaviconCacheTest, ARootAddressIsFetchedFromFaviconIcoAndAnyOtherAsItStands) {
    web.Script("www.google.com", "/favicon.ico", IconAnswer(kIcon));
    web.Script("www.youtube.com", "/favicon.ico", IconAnswer(PngBytes(Qt::green)));
    // An icon of 256 colours: refused as an icon file, read as a plain picture.
    web.Script("live.nicovideo.jp", "/img/favicon.ico",
               IconAnswer(IconBytes({.bits = 8, .pixels = {1, 1, 1, 1}, .palette = {0, 0x0000FF}})));

    EXPECT_TRUE(cache.Request(L"Google", "http://www.google.com/"));
    // The address made for "/favicon.ico" leaves the port out.
    EXPECT_TRUE(cache.Request(L"Youtube", "http://www.youtube.com:8080"));
    // This address has a path, so it is requested unchanged.
    EXPECT_TRUE(cache.Request(L"Nicolive", "http://live.nicovideo.jp/img/favicon.ico"));
    WaitForDownloads(cache);

    const std::vector<FixtureRequest> root = web.Requests("/favicon.ico");
    ASSERT_EQ(root.size(), 2u);
    // The downloads run side by side and may arrive in either order, hence the sorting.
    std::vector<std::string> hosts{root[0].host, root[1].host};
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(hosts, (std::vector<std::string>{"www.google.com", "www.youtube.com"}));
    const std::vector<FixtureRequest> img = web.Requests("/img/favicon.ico");
    ASSERT_EQ(img.size(), 1u);
    EXPECT_EQ(img[0].host, "live.nicovideo.jp");
    EXPECT_EQ(web.Requests().size(), 3u);
    for (const FixtureRequest& request : web.Requests()) EXPECT_EQ(request.method, "GET");

    EXPECT_EQ(Pixels(cache.GetIcon(L"google")), kIconPixels);
    ASSERT_NE(cache.GetIcon(L"Youtube"), nullptr);
    EXPECT_EQ(cache.GetIcon(L"Youtube")->pixel(0, 0), QColor(Qt::green).rgba());
    ASSERT_NE(cache.GetIcon(L"Nicolive"), nullptr);
    // The four pixels have index 1, whose palette entry 0x0000FF is blue; as a plain picture it
    // comes out opaque, 0xFF0000FF.
    EXPECT_EQ(cache.GetIcon(L"Nicolive")->pixel(1, 1), 0xFF0000FF);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FaviconCacheTest, AnIconDownloadIsAPngFileAfterSaveAllAndServesTheNextRunWithoutARequest) {
    web.Script("www.google.com", "/favicon.ico", IconAnswer(kIcon));
    cache.Request(L"Google", "http://www.google.com/");
    WaitForDownloads(cache);
    const std::string file = FolderPath() + "Google.png";
    // Until SaveAll the file holds the server's bytes as received, here an icon file under a
    // ".png" name.
    EXPECT_EQ(ReadTextFile(file), kIcon);

    cache.SaveAll();
    EXPECT_TRUE(ReadTextFile(file).starts_with("\x89PNG\r\n\x1a\n"));
    TFaviconManager nextRun;
    nextRun.SetFolder(Folder());
    nextRun.LoadCachedIcons();
    // The masked pixel is part of the comparison, so the PNG file has to keep the colour of a
    // fully transparent pixel as well.
    EXPECT_EQ(Pixels(nextRun.GetIcon(L"Google")), kIconPixels);
    EXPECT_TRUE(nextRun.Request(L"Google", "http://www.google.com/"));
    EXPECT_TRUE(TFaviconManagerTestAccess::Running(nextRun).empty());
    // The single request is the first run's; the next run was served from the file.
    EXPECT_EQ(web.Requests().size(), 1u);
}

TEST_F(FaviconCacheTest, AFailedDownloadStoresNothingAndShowsNoBox) {
    // A file where the icon folder should be: neither the folder nor the target can be made.
    web.Script("www.google.com", "/favicon.ico", IconAnswer(kIcon));
    // Without the trailing slash the path names the folder itself, so a plain file can take its
    // place. The parent has to be made first for that file to be written.
    const std::string blocked = ExcludeTrailingPathDelimiter(FolderPath());
    ASSERT_TRUE(ForceDirectories(ExtractFilePath(blocked)));
    WriteTextFile(blocked, "a file");
    cache.Request(L"Google", "http://www.google.com/");
    WaitForDownloads(cache);
    EXPECT_EQ(cache.GetIcon(L"Google"), nullptr);
    EXPECT_EQ(ReadTextFile(blocked), "a file");
    EXPECT_TRUE(web.Requests().empty()) << "the target is made before the request";
    // Frees the name, so that the following downloads can make the folder.
    ASSERT_TRUE(DeleteFile(blocked));

    // 404: the body is written, and then not decoded.
    web.Script("www.google.com", "/favicon.ico", FixtureAnswer::Text("Not Found", 404, "text/plain"));
    cache.Request(L"Google", "http://www.google.com/");
    WaitForDownloads(cache);
    EXPECT_EQ(web.Requests("/favicon.ico").size(), 1u);
    // The file with the error text stays on disk, while no icon is stored for the id.
    EXPECT_EQ(ReadTextFile(FolderPath() + "Google.png"), "Not Found");
    EXPECT_EQ(cache.GetIcon(L"Google"), nullptr);

    {
        const HostOverrideScope nowhere({"www.nowhere.test=unresolvable"});
        cache.Request(L"Nowhere", "http://www.nowhere.test/");
        // Waits inside the block, because the override must last until the download has tried to
        // reach the host.
        WaitForDownloads(cache);
    }
    EXPECT_EQ(cache.GetIcon(L"Nowhere"), nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The download goes on after its cache is gone; its end event must not reach the freed cache.
TEST_F(FaviconCacheTest, ACacheDestroyedDuringASlowDownloadIsNeverReachedAgain) {
    FixtureAnswer slow = IconAnswer(kIcon);
    // Four bytes every 20 milliseconds stretch the answer, so that the manager can be destroyed in
    // the middle of it.
    slow.chunk = 4;
    slow.interval = 20ms;
    web.Script("www.google.com", "/favicon.ico", slow);
    {
        TFaviconManager icons;
        icons.SetFolder(Folder());
        icons.Request(L"Google", "http://www.google.com/");
        // Once the server has seen the request the download is under way; leaving the block
        // earlier might destroy the manager before anything was sent.
        PumpUntil([&] { return !web.Requests("/favicon.ico").empty(); });
        ASSERT_EQ(web.Requests("/favicon.ico").size(), 1u);
    }
    // Lets the download's thread finish while the manager no longer exists, which is when an end
    // event still tied to it would touch freed memory.
    EndOfRun();
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FaviconCacheTest, AnEndlessAnswerIsCutOffPastOneMebibyteAndLeavesNoFile) {
    // Pads the icon to 16 KiB, the size of one chunk, so the limit of 1 MiB is reached after 64
    // chunks.
    FixtureAnswer endless = IconAnswer(kIcon + std::string(16 * 1024 - kIcon.size(), '\0'));
    endless.endless = true;
    endless.chunk = 16 * 1024;
    endless.interval = 1ms;
    // Stops the server after 20 seconds should the download fail to break off by itself.
    endless.limit = 20s;
    web.Script("www.google.com", "/favicon.ico", endless);
    cache.Request(L"Google", "http://www.google.com/");
    WaitForDownloads(cache);

    const std::vector<FixtureRequest> requests = web.Requests("/favicon.ico");
    ASSERT_EQ(requests.size(), 1u);
    // The bound is far above 1 MiB because the server may have sent data that the client had not
    // yet read when it stopped.
    EXPECT_LT(requests[0].sent, 16u * 1024 * 1024) << "the transfer stopped soon after the limit";
    // Unlike the 404 answer, whose file stays, a transfer that was cut off has its file removed.
    EXPECT_FALSE(FileExists(FolderPath() + "Google.png"));
    EXPECT_EQ(cache.GetIcon(L"Google"), nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FaviconCacheTest, CachedFilesOfMoreThanOneMebibyteOrNoRegularFilesAreSkipped) {
    ASSERT_TRUE(ForceDirectories(FolderPath()));
    const std::string png = PngBytes(Qt::red);
    WriteTextFile(FolderPath() + "Small.png", png);
    // Begins with the very bytes of Small.png, so what sets it apart is its size, which the
    // appended zeros alone bring to 1 MiB.
    WriteTextFile(FolderPath() + "Large.png", png + std::string(1024 * 1024, '\0'));
    // A link to a device that never reaches an end of file: reading it to the end would not
    // finish.
    ASSERT_EQ(symlink("/dev/zero", (FolderPath() + "Zero.png").c_str()), 0);
    const WaitingFifo fifo(FolderPath() + "Fifo.png");
    cache.LoadCachedIcons();
    EXPECT_NE(cache.GetIcon(L"Small"), nullptr);
    EXPECT_EQ(cache.GetIcon(L"Large"), nullptr);
    EXPECT_EQ(cache.GetIcon(L"Zero"), nullptr);
    EXPECT_EQ(cache.GetIcon(L"Fifo"), nullptr);
    // No reader had to wait on the FIFO, so it was skipped without a blocking open.
    EXPECT_EQ(fifo.WaitedReaders(), 0);
}

TEST_F(FaviconCacheTest, TheEndOfRunWaitEndsADownloadHeldByAnEndlessAnswer) {
    FixtureAnswer endless = IconAnswer("0123456789");
    endless.endless = true;
    endless.chunk = 10;
    endless.interval = 10ms;
    // With a limit of one hour the answer does not end during the test, so it is the wait in
    // EndOfRun that has to break the download off.
    endless.limit = 1h;
    web.Script("www.google.com", "/favicon.ico", endless);
    cache.Request(L"Google", "http://www.google.com/");
    // The request must have reached the server first, or the wait could end a download that was
    // not yet held by the answer.
    PumpUntil([&] { return !web.Requests("/favicon.ico").empty(); });
    ASSERT_EQ(web.Requests("/favicon.ico").size(), 1u);

    EndOfRun();
    // The end event ran on the way: what arrived is no picture.
    EXPECT_TRUE(TFaviconManagerTestAccess::Running(cache).empty());
    EXPECT_EQ(cache.GetIcon(L"Google"), nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
