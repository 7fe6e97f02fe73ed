#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/FindFiles.h"

class TMemoryImage;

// A folder as the movie manager lists it, read from the disk apart from the window. Paths here are
// the file system's bytes, so that a name that is no UTF-8 is found again by them.

// One folder or movie of a listed folder: a movie's playing time and PSP check from its header
// boxes, and its ".jpg" when the listing read the thumbnails.
struct TMovieFolderEntry {
    platform::FoundFile Entry;
    std::uint64_t PlayingTime = 0;
    bool PspReady = false;
    // The ".jpg" beside a movie when it was read and decoded; null otherwise.
    std::shared_ptr<TMemoryImage> Thumbnail;
};

struct TMovieFolderListing {
    // Ends with "/".
    std::string Folder;
    // The folders and ".mp4"/".flv" movies in the order the file system lists them; none when the
    // folder cannot be opened.
    std::optional<std::vector<TMovieFolderEntry>> Entries;
    // Whether each movie's ".jpg" was read (ReadMovieThumbnail): a null Thumbnail is then "none",
    // otherwise "not read yet".
    bool ThumbnailsRead = false;
};

// Reads the folder's entries and each MP4's header boxes, and with `ReadThumbnails` each movie's
// ".jpg". An empty folder path lists nothing. Any thread.
TMovieFolderListing ReadMovieFolder(const std::string& Folder, bool ReadThumbnails);

// The file beside the movie at `moviePath` of its name with the extension replaced by
// `extension` (dot included), such as its ".jpg" or ".xml"; the path's bytes.
std::string CompanionPath(const std::string& moviePath, const std::string& extension);

// The ".jpg" whose picture the movie manager shows for the movie at `moviePath`.
std::string MovieThumbnailPath(const std::string& moviePath);
