#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/browser/MovieInfo.h"
#include "tests/app/browser/TestPictures.h"

namespace {

// A memory stream holding `bytes`, its position left at the end as a download leaves it.
std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
    auto stream = std::make_unique<TMemoryStream>();
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    return stream;
}

TEST(MovieThumbnailTest, APictureIsDecodedFromItsFirstByteWhereverTheStreamStood) {
    const std::string picture = JpegPicture(120, 90);
    ASSERT_FALSE(picture.empty()) << "no JPEG writer";
    TMovieThumbnail thumbnail;
    EXPECT_TRUE(thumbnail.GetImage().isNull()) << "before the first load";

    std::unique_ptr<TMemoryStream> atEnd = StreamOf(picture);
    ASSERT_EQ(atEnd->GetPosition(), static_cast<std::int64_t>(picture.size()));
    thumbnail.LoadFromStream(std::move(atEnd));
    EXPECT_EQ(thumbnail.GetImage().size(), QSize(120, 90));
}

TEST(MovieThumbnailTest, BytesThatAreNoPictureGiveANullImageAndEachLoadReplacesTheLastOne) {
    struct Case {
        const char* name;
        std::string bytes;
        QSize size;  // empty: a null image
    };
    static const char kJpegHeaderAndText[] = "\xff\xd8\xff\xe0\x00\x10JFIF\0thumbnail";
    const Case cases[] = {
        {"a picture", JpegPicture(64, 48), QSize(64, 48)},
        {"a JPEG header and text", std::string(kJpegHeaderAndText, sizeof kJpegHeaderAndText - 1), QSize()},
        {"a cut picture", JpegPicture(64, 48).substr(0, 20), QSize()},
        {"a page", "<html>Not Found</html>", QSize()},
        {"nothing", "", QSize()},
        {"another picture", JpegPicture(32, 24), QSize(32, 24)},
    };
    // One thumbnail for all, in this order: a null image follows a picture and a picture a null
    // image.
    TMovieThumbnail thumbnail;
    for (const Case& c : cases) {
        thumbnail.LoadFromStream(StreamOf(c.bytes));
        EXPECT_EQ(thumbnail.GetImage().isNull(), c.size.isEmpty()) << c.name;
        if (!c.size.isEmpty()) {
            EXPECT_EQ(thumbnail.GetImage().size(), c.size) << c.name;
        }
    }
}

}  // namespace
