/*
 * Drives TYoutubeDownloader without any network access: the tests build a watch page as text, put
 * it into `Page` and look at what comes out. Stream and Entry write single entries, Join makes a
 * stream map of them, and PlayerPage wraps the map in player arguments. Select runs
 * SelectVideoStream on a new downloader and returns `MediaUrl`, which ChosenId cuts down to the id
 * of the stream. Further tests call the argument and query parsers and CompareVideoInfo directly,
 * so that splitting and ordering are also pinned apart from the whole selection.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "app/sites/YoutubeDownloader.h"

namespace {

using Fields = std::map<std::string, std::string>;

// One stream-map entry as the page writes it: fields joined by the script escape of "&", values
// given already percent-encoded.
std::string Entry(std::initializer_list<std::string> fields) {
    std::string entry;
    for (const std::string& field : fields) entry += (entry.empty() ? "" : "\\u0026") + field;
    return entry;
}

// A watch page whose player arguments carry `streamMap`.
std::string PlayerPage(const std::string& streamMap) {
    // The map stands between two other members, so reading it must start and stop at the right
    // place. It is pasted in as it is: a double quote or a closing brace in `streamMap` would
    // change the shape of the object.
    return R"(<script>var swfConfig = {"url": "http://s.ytimg.com/swf/watch.swf", "args": {"video_id": "Lh0use-_9Q", )"
           R"("url_encoded_fmt_stream_map": ")" +
           streamMap + R"(", "hl": "ja_JP"}};</script>)";
}

// A stream of the given quality and type at http://v.test/videoplayback?id=<id>.
std::string Stream(const std::string& id, const std::string& quality, const std::string& type = "video%2Fx-flv") {
    // The id is appended without encoding, so pass only characters that need none.
    return Entry({"url=http%3A%2F%2Fv.test%2Fvideoplayback%3Fid%3D" + id, "quality=" + quality, "type=" + type});
}

std::string Join(std::initializer_list<std::string> entries) {
    std::string map;
    for (const std::string& entry : entries) map += (map.empty() ? "" : ",") + entry;
    return map;
}

// Exceptions from SelectVideoStream are not caught here. A page that is refused therefore fails
// the calling test instead of giving an empty URL.
std::string Select(const std::string& page, bool highQuality) {
    TYoutubeDownloader youtube;
    youtube.Url = "http://www.youtube.com/watch?v=Lh0use-_9Q";
    youtube.Page = page;
    youtube.DownloadHQMovie = highQuality;
    youtube.SelectVideoStream();
    return youtube.MediaUrl;
}

// The id of the chosen stream, from its rebuilt URL.
std::string ChosenId(const std::string& page, bool highQuality) {
    const std::string url = Select(page, highQuality);
    const std::size_t id = url.find("?id=") + 4;
    return url.substr(id, url.find('&', id) - id);
}

// The comma between the codecs has to stay written as %2C, since a bare comma separates the
// entries of a stream map.
const std::string kWebm = "video%2Fwebm%3B+codecs%3D%22vp8.0%2C+vorbis%22";
const std::string kMp4 = "video%2Fmp4%3B+codecs%3D%22avc1.64001F%2C+mp4a.40.2%22";

struct SelectionCase {
    const char* name;
    std::string streamMap;
    bool highQuality;
    const char* chosen;
};

// The first two rows hold the same streams in both orders, so position alone cannot make both
// pass. In the third row rank and type are equal, which leaves the order in the map to decide.
// With high quality off, "large" is taken even though an hd720 mp4 is there; without a "large" the
// best rank is used after all.
TEST(YoutubeStreamSelectionTest, TheSettingAndTheRanksPickTheStream) {
    const SelectionCase cases[] = {
        {"mp4 wins a tie, standing second", Join({Stream("webm", "hd720", kWebm), Stream("mp4", "hd720", kMp4)}), true,
         "mp4"},
        {"mp4 wins a tie, standing first", Join({Stream("mp4", "hd720", kMp4), Stream("webm", "hd720", kWebm)}), true,
         "mp4"},
        {"ties of other types keep their order", Join({Stream("a", "medium"), Stream("b", "medium")}), true, "a"},
        {"high quality: the best rank",
         Join({Stream("medium", "medium"), Stream("hd1080", "hd1080"), Stream("large", "large")}), true, "hd1080"},
        {"no high quality: large",
         Join({Stream("hd720", "hd720", kMp4), Stream("large", "large"), Stream("medium", "medium")}), false, "large"},
        {"no high quality, no large: the best stays", Join({Stream("medium", "medium"), Stream("hd720", "hd720")}),
         false, "hd720"},
        {"quality in capitals ranks", Join({Stream("large", "large"), Stream("caps", "HD720")}), true, "caps"},
        {"unknown quality sorts last", Join({Stream("tiny", "tiny"), Stream("small", "small")}), true, "small"},
        {"no quality at all sorts last",
         Join({Entry({"url=http%3A%2F%2Fv.test%2Fvideoplayback%3Fid%3Dnone"}), Stream("small", "small")}), true,
         "small"},
        {"entries without url are skipped",
         Join({Entry({"quality=hd1080", "conn=rtmpe%3A%2F%2Fs.test"}), Stream("medium", "medium")}), true, "medium"},
        {"empty pieces add nothing", ",," + Join({Stream("medium", "medium")}) + ",,", true, "medium"},
    };
    for (const SelectionCase& c : cases)
        EXPECT_EQ(ChosenId(PlayerPage(c.streamMap), c.highQuality), c.chosen) << c.name;
}

// The url is decoded once, so %252C becomes %2C and the comma within sparams stays encoded. The
// first parameter of the url keeps its place at the front and the others follow sorted: expire,
// id, itag, signature. The entry's itag=22 replaces the itag=5 of the url, sig is renamed to
// signature, and quality, type and fallback_host are left out.
TEST(YoutubeStreamSelectionTest, TheUrlIsRebuiltFromTheEntrysFieldsInNameOrder) {
    const std::string entry =
        Entry({"url=http%3A%2F%2Fv.test%2Fvideoplayback%3Fsparams%3Did%252Citag%26itag%3D5%26id%3D9e", "quality=hd720",
               "fallback_host=tc.v.test", "type=" + kMp4, "itag=22", "sig=5A1B.C2D3", "expire=1300000000"});
    EXPECT_EQ(Select(PlayerPage(entry), true),
              "http://v.test/videoplayback?sparams=id%2Citag&expire=1300000000&id=9e&itag=22&signature=5A1B.C2D3");
}

// A `sig` field supplies the signature only where no `signature` field exists: with both given, AB
// is written and CD is dropped.
TEST(YoutubeStreamSelectionTest, ASignatureFieldIsKeptAndAMissingOneIsWrittenEmpty) {
    EXPECT_EQ(Select(PlayerPage(Entry({"url=http%3A%2F%2Fv.test%2Fv%3Fid%3D1", "signature=AB", "sig=CD"})), true),
              "http://v.test/v?id=1&signature=AB");
    EXPECT_EQ(Select(PlayerPage(Entry({"url=http%3A%2F%2Fv.test%2Fv%3Fid%3D1"})), true),
              "http://v.test/v?id=1&signature=");
}

TEST(YoutubeStreamSelectionTest, ASpaceInTheStreamMapComesOutAsPlus) {
    // The arguments are form-encoded (a space becomes "+") and "+" stays when they are decoded.
    EXPECT_EQ(Select(PlayerPage("url=http%3A%2F%2Fv.test%2Fv%3Fid%3D1\\u0026label=two words"), true),
              "http://v.test/v?id=1&label=two+words&signature=");
}

// Holds a whole page rather than a stream map, because the first two rows need pages that have no
// map at all.
struct FailureCase {
    const char* name;
    std::string page;
    const char* message;
};

// The message tells how far the search got. A missing map and an empty one count as the same
// failure. If entries exist but none has a url, a `conn` field among them decides between the last
// two messages.
TEST(YoutubeStreamSelectionTest, APageWithoutADownloadableStreamIsRefusedAndChoosesNothing) {
    const FailureCase cases[] = {
        {"no player arguments", "<html><body>no player</body></html>", "動画情報を取得できません。"},
        {"no stream map", R"(<script>"args": {"video_id": "Lh0use-_9Q"}</script>)",
         "動画フォーマット一覧を取得できません。"},
        {"an empty stream map", PlayerPage(""), "動画フォーマット一覧を取得できません。"},
        {"only connections", PlayerPage(Join({Entry({"quality=hd720", "conn=rtmpe%3A%2F%2Fs.test"})})),
         "この形式の動画はダウンロードできません。"},
        {"no url, no connection", PlayerPage(Join({Entry({"quality=hd720", "itag=22"})})),
         "動画URLを取得できませんでした。"},
    };
    for (const FailureCase& c : cases) {
        // Declared outside the try block so that `MediaUrl` can still be checked after the
        // exception.
        TYoutubeDownloader youtube;
        youtube.Page = c.page;
        try {
            youtube.SelectVideoStream();
            // Reached only if nothing was thrown. An exception of another type is not caught below
            // and would end the test before the remaining rows run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ESiteDownloader& e) {
            EXPECT_EQ(e.Message, c.message) << c.name;
        }
        EXPECT_TRUE(youtube.MediaUrl.empty()) << c.name;
    }
}

struct ArgsCase {
    const char* name;
    const char* page;
    const char* query;
};

// Double quotes merely switch a quoted state on and off, and a backslash has no special meaning.
// In the row with the escaped quotes, "hi there" thus lies outside quotes and loses its space,
// while both backslashes stay and are encoded as %5C. A closing brace ends the object even within
// quotes, so "x}y" leaves just a=x.
TEST(YoutubeStreamSelectionTest, PlayerArgumentsAreReadMemberByMember) {
    const ArgsCase cases[] = {
        {"none", R"(<script>var config = {"params": {"a": "1"}};</script>)", ""},
        {"sorted by name, form-encoded", R"("args" : { "b": "x y", "a": 1, "c": "&=?" })", "a=1&b=x+y&c=%26%3D%3F"},
        {"the last member is read", R"("args": {"b": "2", "a": "1"})", "a=1&b=2"},
        {"a later equal name replaces", R"("args": {"a": "1", "a": "2"})", "a=2"},
        {"white space outside quotes is dropped", "\"args\":{\"a\": one two\t\r\n, \"b\": \" three \"}",
         "a=onetwo&b=+three+"},
        {"a closing brace in a string cuts the object", R"("args": {"a": "x}y", "b": "2"})", "a=x"},
        {"an escaped quote ends the quoted part", R"("args": {"a": "say \"hi there\" now", "b": "2"})",
         "a=say+%5Chithere%5C+now&b=2"},
        {"a colon inside quotes is text", R"("args": {"url": "http://s.test/x"})", "url=http%3A%2F%2Fs.test%2Fx"},
    };
    for (const ArgsCase& c : cases) EXPECT_EQ(TYoutubeDownloader::ParsePlayerArgs(c.page), c.query) << c.name;
}

TEST(YoutubeStreamSelectionTest, QueryFieldsAreSplitUndecoded) {
    Fields fields{{"stale", "x"}};
    // Empty pieces and the nameless "=x" are dropped, "c" gets an empty value, and the later a=3
    // replaces a=1. The split is at the first "=", so d keeps "e=f". The old "stale" entry must be
    // gone, as the map is emptied first.
    TYoutubeDownloader::ParseQueryString("a=1&&b=%41+&c&=x&a=3&d=e=f&", fields);
    EXPECT_EQ(fields, (Fields{{"a", "3"}, {"b", "%41+"}, {"c", ""}, {"d", "e=f"}}));
    TYoutubeDownloader::ParseQueryString("", fields);
    EXPECT_TRUE(fields.empty());
}

TEST(YoutubeStreamSelectionTest, TheBetterStreamGoesFirst) {
    using Info = TYoutubeDownloader::TVideoInfo;
    // The number is the rank, and a higher one is better. The type matters only between equal
    // ranks.
    const Info mp4High{{{"type", "video/mp4; codecs=x"}}, 4};
    const Info webmHigh{{{"type", "video/webm"}}, 4};
    const Info untypedHigh{{}, 4};
    const Info mp4Low{{{"type", "video/mp4"}}, 1};
    const Info upperMp4High{{{"type", "VIDEO/MP4"}}, 4};
    EXPECT_TRUE(CompareVideoInfo(mp4High, webmHigh));
    EXPECT_FALSE(CompareVideoInfo(webmHigh, mp4High));
    EXPECT_TRUE(CompareVideoInfo(mp4High, untypedHigh));
    // Standard sorting needs a comparison that is false for an item against itself.
    EXPECT_FALSE(CompareVideoInfo(mp4High, mp4High));
    // An mp4 of rank 1 must not pass a webm of rank 4: rank is compared before type.
    EXPECT_FALSE(CompareVideoInfo(mp4Low, webmHigh));
    EXPECT_TRUE(CompareVideoInfo(webmHigh, mp4Low));
    EXPECT_FALSE(CompareVideoInfo(upperMp4High, webmHigh)) << "the type is compared case-sensitively";
}

}  // namespace
