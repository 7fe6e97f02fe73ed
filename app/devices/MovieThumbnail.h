#pragma once

#include <cstddef>
#include <memory>
#include <string>

class TMemoryImage;

// The ".jpg" the movie manager shows beside a movie, read from a folder whatever it holds.

// The largest ".jpg" read as a thumbnail. A PSP thumbnail is a 160x120 JPEG of a few KiB and the
// pictures the program saves beside its downloads are tens of KiB, so 1 MiB takes every real one
// while a huge file under that name costs a bounded read.
inline constexpr std::size_t kMaxThumbnailBytes = 1024 * 1024;
// The largest width or height decoded: a small file may declare a picture that would take
// gigabytes to decode.
inline constexpr int kMaxThumbnailSide = 4096;

// The picture of the ".jpg" at `path` (bytes as the file system names it); null when it is missing,
// no regular file (a FIFO or a link to a device is never waited on), larger than
// kMaxThumbnailBytes, or no picture within kMaxThumbnailSide. Any thread.
std::shared_ptr<TMemoryImage> ReadMovieThumbnail(const std::string& path);
