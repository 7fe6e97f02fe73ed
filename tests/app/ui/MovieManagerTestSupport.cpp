/*
 * Supplies tests of the movie manager form with clips, pictures, waits and row lookups. The form
 * reads folders and thumbnails in the background and needs the main thread to run queued calls, so
 * the waits run those calls until nothing is pending. Rows should be looked up only after such a
 * wait.
 */
#include "tests/app/ui/MovieManagerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

#include <QBuffer>
#include <QImage>

#include "app/ui/devices/FormMovieManager.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "tests/support/Mp4Maker.h"

MovieClips::MovieClips() {
    for (const auto& [path, profile, size, duration] :
         {std::tuple{baseline, "baseline", "480x272", "2.4"}, std::tuple{high, "high", "160x120", "0.2"}}) {
        // A clip that cannot be made is reported with the tool's output, and the loop goes on to
        // the next.
        const ProgramResult made = MakeClip(path, X264(profile), size, {}, false, duration);
        EXPECT_EQ(made.exitCode, 0) << made.output;
    }
}

const MovieClips& SharedClips() {
    // Made at the first call and kept until the process ends, so the tests share one encoding run.
    static const MovieClips clips;
    return clips;
}

// Encoded in memory and written by the path's bytes: Qt would read a name that is no UTF-8 as
// another.
void WriteJpeg(const std::string& path, QColor color) {
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(picture.save(&buffer, "JPG"));
    // toStdString keeps the zero bytes that a JPEG contains.
    WriteTextFile(path, jpeg.toStdString());
}

namespace {

// Runs the main thread's queued calls while `pending` holds, for at most 30 s.
template <class Pending>
bool WaitWhile(Pending pending) {
    // A steady clock, so a change of the system time cannot shorten or stretch the limit.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pending() && std::chrono::steady_clock::now() < limit) platform::CheckSynchronize(10);
    // Asked once more, so work that ends right at the limit still counts as done.
    return !pending();
}

}  // namespace

void WaitForLocalFolder(TMovieManagerForm& form) {
    EXPECT_TRUE(WaitWhile([&] { return form.LocalFolderPending(); })) << "the local folder was not read in 30 s";
}

void WaitForThumbnails(TMovieManagerForm& form) {
    EXPECT_TRUE(WaitWhile([&] { return form.ThumbnailsPending(); })) << "the thumbnails were not read in 30 s";
}

void ListLocalFolder(TMovieManagerForm& form) {
    // Only starts the reading; the rows are complete after the wait.
    form.RefreshLocalFolder();
    WaitForLocalFolder(form);
}

// Lists the direct children of parent in tree order and skips rows without data. A folder "PSP" is
// returned as "PSP/".
std::vector<std::string> RowNames(TMovieManagerForm& form, TVirtualList* tree, TVirtualNode* parent) {
    std::vector<std::string> names;
    for (TVirtualNode* node = tree->GetFirstChild(parent); node; node = tree->GetNextSibling(node)) {
        if (const TMovieData* data = form.GetMovieData(tree, node)) {
            names.push_back(platform::WideToUtf8(data->Name) + (data->IsFolder ? "/" : ""));
        }
    }
    return names;
}

// Compares the bare name, without the slash that RowNames adds. Returns the first match among the
// direct children, or null.
TVirtualNode* RowNamed(TMovieManagerForm& form, TVirtualList* tree, const std::string& name, TVirtualNode* parent) {
    for (TVirtualNode* node = tree->GetFirstChild(parent); node; node = tree->GetNextSibling(node)) {
        if (const TMovieData* data = form.GetMovieData(tree, node); data && platform::WideToUtf8(data->Name) == name) {
            return node;
        }
    }
    return nullptr;
}

// Walks the whole tree, not one parent's children, and compares paths byte for byte without
// converting them.
TVirtualNode* RowAt(TMovieManagerForm& form, TVirtualList* tree, const std::string& fileSystemPath) {
    for (TVirtualNode* node = tree->GetFirst(); node; node = tree->GetNext(node)) {
        if (const TMovieData* data = form.GetMovieData(tree, node); data && data->FileSystemPath == fileSystemPath) {
            return node;
        }
    }
    return nullptr;
}
