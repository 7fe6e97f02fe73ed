#pragma once

#include <memory>
#include <string>

#include <QImage>

#include "app/foundation/FixedStreamAdapter.h"
#include "platform/vcl/MemoryStream.h"

// The thumbnail of a recognised video: the downloaded picture's bytes and the picture decoded
// from them. Built on the worker that found the video, then read only on the main thread once it
// was delivered there, and never changed after that. Held only through a shared pointer.
class TMovieThumbnail {
public:
    TMovieThumbnail() = default;
    TMovieThumbnail(const TMovieThumbnail&) = delete;
    TMovieThumbnail& operator=(const TMovieThumbnail&) = delete;

    // Takes the stream in place of the picture held before and decodes it from its first byte at
    // once. Bytes that are no picture this program can decode give a null image; that is no error.
    void LoadFromStream(std::unique_ptr<TMemoryStream> memoryStream);

    // Null before the first load and when the bytes could not be decoded.
    const QImage& GetImage() const { return image; }

private:
    std::unique_ptr<TFixedStreamAdapter> stream;  // owns the memory stream with the picture's bytes
    QImage image;                                 // declared last, so it goes before its bytes
};

// One video recognised on a page. Copied freely; the copies of one video share its thumbnail.
struct TMovieInfo {
    std::wstring title;
    std::wstring description;
    std::string url;  // the watch page as it was handed to the site's downloader
    bool isLive = false;
    std::shared_ptr<TMovieThumbnail> thumbnail;  // empty when the site gave none
};
