// The choice of the stream that a YouTube watch page's player would play.
#include <algorithm>
#include <boost/regex.hpp>
#include <iterator>

#include "app/foundation/UrlEncoding.h"
#include "app/sites/YoutubeDownloader.h"
#include "platform/text/Replace.h"
#include "platform/text/Split.h"
#include "platform/vcl/SysUtils.h"

namespace {

// The rank is the name's place in the list, counted from 1 and compared without regard to case:
// "hd720" gives 4. A missing or unknown quality gives 0 and so sorts below every listed one.
int QualityRank(const std::map<std::string, std::string>& fields) {
    static constexpr const char* kQualities[] = {"small", "medium", "large", "hd720", "hd1080"};
    const auto quality = fields.find("quality");
    if (quality == fields.end()) return 0;
    for (int rank = 1; const char* name : kQualities) {
        if (SameText(quality->second, name)) return rank;
        ++rank;
    }
    return 0;
}

std::string FieldOf(const std::map<std::string, std::string>& fields, const std::string& name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

// Must stay the rank that QualityRank gives "large"; a name inserted before it in the list shifts
// it.
constexpr int kLargeQuality = 3;

}  // namespace

// Turns the object into a query text ordered by member name, because the map sorts: "v": "x", "t":
// 5 becomes t=5&v=x.
std::string TYoutubeDownloader::ParsePlayerArgs(const std::string& page) {
    static const boost::regex args("\"args\"\\s*:\\s*\\{([^}]+)");
    boost::smatch match;
    if (!boost::regex_search(page, match, args)) return std::string();

    // A flat object read member by member; quotes group, but no escape is recognised.
    std::map<std::string, std::string> members;
    std::string token;
    std::string name;
    bool quoted = false;
    const auto closeMember = [&] {
        members[name] = token;
        token.clear();
        name.clear();
    };
    for (const char c : match[1].str()) {
        // Within quotes, commas, colons and blanks belong to the text, so a stream map with commas
        // stays one value.
        if (quoted) {
            if (c == '"') quoted = false;
            else token += c;
            continue;
        }
        switch (c) {
        case '"': quoted = true; break;
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r': break;
        case ':':
            name = token;
            token.clear();
            break;
        case ',': closeMember(); break;
        default: token += c;
        }
    }
    // No comma follows the last member. This call also leaves at least one entry in the map, so
    // the query is never empty when its last "&" is removed.
    closeMember();

    std::string query;
    for (const auto& [memberName, value] : members) {
        UrlEncode(memberName, query);
        query += '=';
        UrlEncode(value, query);
        query += '&';
    }
    query.pop_back();
    return query;
}

// Splits each piece at its first "=": "a=b=c" gives a the value "b=c", and "a" alone gives an
// empty value. Pieces without a name are skipped, and a repeated name keeps its last value.
void TYoutubeDownloader::ParseQueryString(std::string query, std::map<std::string, std::string>& fields) {
    fields.clear();
    for (const std::string& piece : platform::SplitDroppingEmpty<char>(query, '&')) {
        const std::size_t equals = piece.find('=');
        std::string name = piece.substr(0, equals);
        if (name.empty()) continue;
        fields[std::move(name)] = equals == std::string::npos ? std::string() : piece.substr(equals + 1);
    }
}

// Two streams of equal rank that are both mp4, or both not, compare as equal, which the sort needs
// for a consistent order.
bool CompareVideoInfo(const TYoutubeDownloader::TVideoInfo& a, const TYoutubeDownloader::TVideoInfo& b) {
    if (a.Quality != b.Quality) return a.Quality > b.Quality;
    const auto isMp4 = [](const TYoutubeDownloader::TVideoInfo& info) {
        return FieldOf(info.Params, "type").find("video/mp4") != std::string::npos;
    };
    return isMp4(a) && !isMp4(b);
}

void TYoutubeDownloader::SelectVideoStream() {
    if (Page.empty()) LoadPage();
    const std::string args = ParsePlayerArgs(Page);
    if (args.empty()) throw ESiteDownloader("動画情報を取得できません。");
    const std::string streamMap = UrlDecode(GetQueryValue(args, "url_encoded_fmt_stream_map"));
    if (streamMap.empty()) throw ESiteDownloader("動画フォーマット一覧を取得できません。");

    std::vector<TVideoInfo> candidates;
    bool connectionSeen = false;
    // Split before decoding, so that an encoded comma inside an entry does not cut it in two.
    for (const std::string& piece : platform::SplitDroppingEmpty<char>(streamMap, ',')) {
        // Decoded before it is split, so the stream URL's own parameters become fields too.
        std::string entry = UrlDecode(piece);
        // ParsePlayerArgs leaves this escape as written; it must become "&" before
        // ParseQueryString looks for separators.
        platform::ReplaceAll<char>(entry, "\\u0026", "&");
        TVideoInfo info;
        ParseQueryString(entry, info.Params);
        info.Quality = QualityRank(info.Params);
        if (!FieldOf(info.Params, "url").empty()) candidates.push_back(info);
        // Only selects the error text below when no entry has a URL.
        if (!FieldOf(info.Params, "conn").empty()) connectionSeen = true;
    }
    if (candidates.empty()) {
        if (connectionSeen) throw ESiteDownloader("この形式の動画はダウンロードできません。");
        throw ESiteDownloader("動画URLを取得できませんでした。");
    }

    std::stable_sort(candidates.begin(), candidates.end(), CompareVideoInfo);
    const TVideoInfo* chosen = &candidates.front();
    if (!DownloadHQMovie) {
        // The list is sorted, so the first "large" entry is an mp4 one if there is any. Without a
        // "large" entry the best stream stays chosen.
        const auto large = std::find_if(candidates.begin(), candidates.end(),
                                        [](const TVideoInfo& info) { return info.Quality == kLargeQuality; });
        if (large != candidates.end()) chosen = &*large;
    }

    std::map<std::string, std::string> fields = chosen->Params;
    if (!fields.contains("signature")) fields["signature"] = FieldOf(fields, "sig");
    static const char* const kLeftOut[] = {"type", "url", "quality", "fallback_host", "sig"};
    std::string url = fields["url"];
    for (const auto& [name, value] : fields) {
        if (std::find(std::begin(kLeftOut), std::end(kLeftOut), name) != std::end(kLeftOut)) continue;
        url += "&" + name + "=" + value;
    }
    MediaUrl = AnsiString(url);
}
