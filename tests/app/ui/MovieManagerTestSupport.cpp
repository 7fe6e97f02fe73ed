#include "tests/app/ui/MovieManagerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

#include <QImage>

#include "app/ui/devices/FormMovieManager.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "tests/support/Mp4Maker.h"

MovieClips::MovieClips() {
    for (const auto& [path, profile, size, duration] :
         {std::tuple{baseline, "baseline", "480x272", "2.4"}, std::tuple{high, "high", "160x120", "0.2"}}) {
        const ProgramResult made = MakeClip(path, X264(profile), size, {}, false, duration);
        EXPECT_EQ(made.exitCode, 0) << made.output;
    }
}

const MovieClips& SharedClips() {
    static const MovieClips clips;
    return clips;
}

void WriteJpeg(const std::string& path, QColor color) {
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(color);
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPG"));
}

void WaitForLocalFolder(TMovieManagerForm& form) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (form.LocalFolderPending() && std::chrono::steady_clock::now() < limit) platform::CheckSynchronize(10);
    EXPECT_FALSE(form.LocalFolderPending()) << "the local folder was not read in 30 s";
}

void ListLocalFolder(TMovieManagerForm& form) {
    form.RefreshLocalFolder();
    WaitForLocalFolder(form);
}

std::vector<std::string> RowNames(TMovieManagerForm& form, TVirtualList* tree, TVirtualNode* parent) {
    std::vector<std::string> names;
    for (TVirtualNode* node = tree->GetFirstChild(parent); node; node = tree->GetNextSibling(node)) {
        if (const TMovieData* data = form.GetMovieData(tree, node)) {
            names.push_back(platform::WideToUtf8(data->Name) + (data->IsFolder ? "/" : ""));
        }
    }
    return names;
}

TVirtualNode* RowNamed(TMovieManagerForm& form, TVirtualList* tree, const std::string& name, TVirtualNode* parent) {
    for (TVirtualNode* node = tree->GetFirstChild(parent); node; node = tree->GetNextSibling(node)) {
        if (const TMovieData* data = form.GetMovieData(tree, node); data && platform::WideToUtf8(data->Name) == name) {
            return node;
        }
    }
    return nullptr;
}
