#include "app/devices/MovieFolder.h"

#include "app/devices/MovieThumbnail.h"
#include "app/devices/Mp4Info.h"
#include "platform/fs/FileTree.h"
#include "platform/text/Encoding.h"
#include "platform/text/PathText.h"
#include "platform/text/WideText.h"

TMovieFolderListing ReadMovieFolder(const std::string& Folder, bool ReadThumbnails) {
    TMovieFolderListing listing;
    listing.Folder = platform::WithTrailingSlash(Folder);
    listing.ThumbnailsRead = ReadThumbnails;
    // An empty folder would be "/": the pane has none then.
    const auto entries = Folder.empty() ? std::nullopt : platform::ListFolder(listing.Folder);
    if (!entries) return listing;
    listing.Entries.emplace();
    for (const platform::FoundFile& entry : *entries) {
        TMovieFolderEntry read{entry};
        if (!entry.IsDirectory) {
            // The extension is ASCII, so the UTF-8 reading of the name tells it whatever the rest holds.
            const std::wstring extension = platform::Utf8ToWide(platform::PathExtension(entry.Name));
            const bool mp4 = platform::SameTextIgnoreCaseW(extension, L".mp4");
            if (!mp4 && !platform::SameTextIgnoreCaseW(extension, L".flv")) continue;
            const std::string path = listing.Folder + entry.Name;
            // A FIFO or a device under a movie's name is no movie: reading it would wait or never end.
            if (!platform::IsRegularFile(path)) continue;
            const std::string jpg = MovieThumbnailPath(path);
            mp4tool::Mp4Info info;
            if (mp4 && info.Open(path) && info.TimeScale != 0) {
                read.PlayingTime = info.Duration / info.TimeScale;
                read.PspReady = info.IsPspPlayable() && platform::FindFile(jpg).has_value();
            }
            if (ReadThumbnails) read.Thumbnail = ReadMovieThumbnail(jpg);
        }
        listing.Entries->push_back(std::move(read));
    }
    return listing;
}

std::string CompanionPath(const std::string& moviePath, const std::string& extension) {
    return platform::PathFolder(moviePath) + platform::PathBaseName(moviePath) + extension;
}

std::string MovieThumbnailPath(const std::string& moviePath) { return CompanionPath(moviePath, ".jpg"); }
