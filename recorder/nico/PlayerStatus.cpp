/*
 * Fetches the description of a broadcast as XML and turns it into the plain fields needed to
 * connect and play. Update runs Fetch, which leaves the answer in ResponseText, and then Parse,
 * which sorts out refusals, copies the simple fields and hands the stream part to ParseQuesheet
 * for a time-shift broadcast or to ParseMainContent for a live one. These two read or replace
 * RtmpUrl, so it is split into host, port and application after them. The GetCurrent methods
 * answer for the item at QuesheetIndex, which the owner of the object moves.
 */
#include "recorder/nico/PlayerStatus.h"

#include <boost/xpressive/xpressive_static.hpp>

#include "common/SiteHosts.h"
#include "platform/text/Number.h"
#include "platform/text/Split.h"
#include "recorder/inet/ReadUrl.h"
#include "recorder/inet/TextConversion.h"
#include "recorder/nico/NicoApiError.h"

namespace nico {
namespace {

namespace xp = boost::xpressive;

std::string WatchPagePrefix() { return std::string("http://") + sitehosts::kNicoLiveHost + "/watch/"; }

std::string NarrowText(const platform::XmlNode& node, std::wstring_view xpath) {
    return rectext::ToNarrow(SelectNodeText(node, xpath));
}

// A time element: a signed decimal number; anything else leaves `field` as it was.
void ReadTime(const platform::XmlNode& document, std::wstring_view xpath, std::int64_t& field) {
    if (const auto value = platform::ParseNumber<std::int64_t>(NarrowText(document, xpath))) field = *value;
}

// The pieces of `text` between commas, empty ones kept.
std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // "a,,b" gives "a", an empty piece and "b". The piece behind the last comma is added after the
    // loop, so even an empty text yields one piece.
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
        pieces.push_back(text.substr(start, comma - start));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// The suffix has to be given in lower case: the letters of the text alone are lowered, and just
// the ASCII ones.
bool EndsWithIgnoringCase(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

PlayerStatus::PlayerStatus(const std::string& url) {
    // Clear empties LiveId as well, so it has to run before the id is stored.
    Clear();
    static const xp::sregex liveId = (xp::as_xpr("lv") | "co") >> +xp::range('0', '9');
    xp::smatch match;
    // The id may stand anywhere in the text, and the first one counts: "watch/lv123?a=1" gives
    // "lv123".
    if (!xp::regex_search(url, match, liveId)) throw ENicoApiError("Invalid live_id string.");
    LiveId = match.str();
}

// A success leaves QuesheetIndex alone, so fetching again keeps the place in a time-shift
// broadcast.
void PlayerStatus::Update() {
    try {
        WatchUrl = WatchPagePrefix() + LiveId;
        Fetch();
        Parse();
    } catch (const std::exception&) {
        // A failure halfway would leave new fields beside old ones, so the object is emptied
        // before the same exception goes on to the caller.
        Clear();
        throw;
    }
}

void PlayerStatus::Fetch() {
    const std::string url = std::string("http://") + sitehosts::kNicoLiveApiHost + "/api/getplayerstatus?v=" + LiveId;
    try {
        ReadUrl(ResponseText, url);
    } catch (const EInetError& e) {
        // Network errors become ENicoApiError with the same text, so a caller can catch a failed
        // download and an unreadable answer as one type.
        throw ENicoApiError(e.what());
    }
}

void PlayerStatus::Parse() {
    std::wstring text = rectext::Utf8ToWide(ResponseText);
    // A byte-order mark can come through the conversion as one character, which is not part of the
    // XML text and is taken off before loading.
    if (!text.empty() && text.front() == L'\xFEFF') text.erase(0, 1);
    platform::XmlDocument document;
    if (!document.loadXML(text)) throw ENicoApiError("Could not load XML.");

    // A refusal has two forms: a nicolive_api document with a code and a description, or a
    // getplayerstatus document whose status is not "ok", of which just the code is read. Neither
    // throws; the caller finds the reason in ErrorCode.
    ErrorCode = NarrowText(document, L"/nicolive_api/error/code");
    if (!ErrorCode.empty()) {
        ErrorDescription = NarrowText(document, L"nicolive_api/error/description");
        return;
    }
    const platform::XmlNode root = document.selectSingleNode(L"/getplayerstatus");
    if (!root) throw ENicoApiError("selectSingleNode failed.");
    const std::optional<std::wstring> status = root.getAttribute(L"status");
    if (!status) throw ENicoApiError("getNamedItem failed. (status)");
    Status = rectext::ToNarrow(*status);
    if (Status != "ok") {
        ErrorCode = NarrowText(document, L"/getplayerstatus/error/code");
        return;
    }

    IsArchive = NarrowText(document, L"/getplayerstatus/stream/archive") == "1";
    CommentServerAddress = NarrowText(document, L"/getplayerstatus/ms/addr");
    CommentServerPort = NarrowText(document, L"/getplayerstatus/ms/port");
    CommentThread = NarrowText(document, L"/getplayerstatus/ms/thread");
    Description = SelectNodeText(document, L"/getplayerstatus/stream/description");
    Title = SelectNodeText(document, L"/getplayerstatus/stream/title");
    UserId = NarrowText(document, L"/getplayerstatus/user/user_id");
    RtmpUrl = NarrowText(document, L"/getplayerstatus/rtmp/url");
    Ticket = NarrowText(document, L"/getplayerstatus/rtmp/ticket");
    ReadTime(document, L"/getplayerstatus/stream/base_time", BaseTime);
    ReadTime(document, L"/getplayerstatus/stream/open_time", OpenTime);
    ReadTime(document, L"/getplayerstatus/stream/start_time", StartTime);

    // RtmpUrl has to be read by now: quesheet items without a server take it as theirs, and an
    // "akamai" content replaces it. SplitRtmpUrl comes after both so that host and port belong to
    // the final URL.
    if (IsArchive) ParseQuesheet(document);
    else ParseMainContent(document);
    SplitRtmpUrl();
    WatchUrl = WatchPagePrefix() + LiveId;
}

void PlayerStatus::ParseMainContent(const platform::XmlNode& document) {
    // Letters and digits are ASCII only, whatever the locale says of other bytes.
    static const xp::sregex content =
        (xp::s1 = +(xp::range('a', 'z') | xp::range('A', 'Z'))) >> ':' >> (xp::s2 = +xp::_);
    const std::string text = NarrowText(document, L"/getplayerstatus/stream/contents_list/contents[@id='main']");
    xp::smatch match;
    if (!xp::regex_match(text, match, content)) throw ENicoApiError("Invalid main content.");
    // The kind is made of letters alone and so ends at the first colon; later colons, as in a URL,
    // stay in the second group. "rtmp:x,y" gives the kind "rtmp" and the pieces "x" and "y".
    const std::string kind = match[1].str();
    const std::vector<std::string> pieces = SplitAtCommas(match[2].str());
    if (kind == "rtmp") {
        if (pieces.size() < 2) throw ENicoApiError("Invalid main content parameter.");
        ContentServerUrl = pieces[0];
        StreamName = pieces[1];
        PlayStream = pieces[1];
        IsRtmpContent = true;
    } else if (kind == "akamai") {
        if (pieces.size() < 2) throw ENicoApiError("Invalid main content parameter.");
        RtmpUrl = pieces[0];
        IsRtmpContent = false;
        IsAkamaiContent = true;
        // The second piece is the stream's name and also the key to its ticket. With the name "s1"
        // and the ticket "t" the result is "s1?t", used both as the connect ticket and as the name
        // to play.
        const std::string streamTicket =
            NarrowText(document, rectext::Utf8ToWide("/getplayerstatus/tickets/stream[@name='" + pieces[1] + "']"));
        Ticket = pieces[1] + "?" + streamTicket;
        StreamName = Ticket;
    }
    // Any other kind names no stream the recorder can play.
}

void PlayerStatus::ParseQuesheet(const platform::XmlNode& document) {
    Quesheet.clear();
    for (const platform::XmlNode& que : document.selectNodes(L"/getplayerstatus/stream/quesheet/que")) {
        const std::string text = rectext::ToNarrow(que.text());
        if (text.empty()) continue;
        QuesheetItem item;
        if (const auto vpos = que.getAttribute(L"vpos")) {
            // A vpos that is not a number, or does not fit 32 bits, counts as 0.
            item.Vpos = platform::ParseNumber<std::int32_t>(*vpos).value_or(0);
        }
        const std::vector<std::string> words = platform::SplitDroppingEmpty<char>(text, ' ');
        // Commands other than "/publish" are passed over, but a "/publish" without both an id and
        // a target throws, which makes the whole Update fail.
        if (words.empty() || words[0] != "/publish") continue;
        if (words.size() < 3) throw ENicoApiError("Invalid quesheet item.");
        item.PublishId = words[1];
        const std::vector<std::string> parts = platform::SplitDroppingEmpty<char>(words[2], ',');
        // The target is "server,path" or just a path. "x,/c/a.f4v" gives the server "x", the play
        // path "mp4:/c/a.f4v" and the file name "mp4:a.f4v"; "/c/a.f4v" alone gives the same names
        // with RtmpUrl as the server.
        const bool withServer = parts.size() == 2;
        IsRtmpContent = withServer;
        item.ServerUrl = withServer ? parts[0] : RtmpUrl;
        const std::string path = parts.empty() ? std::string() : parts[withServer ? 1 : 0];
        item.PlayPath = AddMp4Prefix(path);
        item.FileName = AddMp4Prefix(GetFileName(path));
        Quesheet.push_back(std::move(item));
    }
}

void PlayerStatus::SplitRtmpUrl() {
    // Behind the scheme, "media:1935/live/a" gives the host "media", the port "1935" and the
    // application "live/a": whatever follows the first slash belongs to the application. The port
    // is required, so a URL without one throws.
    static const xp::sregex form =
        "rtmp://" >> (xp::s1 = +(xp::range('a', 'z') | xp::range('A', 'Z') | xp::range('0', '9') | '.')) >> ':' >>
        (xp::s2 = +xp::range('0', '9')) >> '/' >> (xp::s3 = +xp::_);
    xp::smatch match;
    if (!xp::regex_match(RtmpUrl, match, form)) throw ENicoApiError("rtmp_url parse error.");
    RtmpHost = match[1].str();
    RtmpPort = match[2].str();
    RtmpApp = match[3].str();
}

void PlayerStatus::Clear() {
    for (std::string* text : {&Status, &ErrorCode, &ErrorDescription, &LiveId, &WatchUrl, &UserId, &RtmpUrl, &RtmpHost,
                              &RtmpPort, &RtmpApp, &Ticket, &ContentServerUrl, &StreamName, &PlayStream, &ResponseText,
                              &CommentServerAddress, &CommentServerPort, &CommentThread}) {
        text->clear();
    }
    Title.clear();
    Description.clear();
    BaseTime = OpenTime = StartTime = 0;
    IsArchive = false;
    IsRtmpContent = IsAkamaiContent = false;
    QuesheetIndex = 0;
}

// Null when the list is empty or the index has run past its end, which the GetCurrent methods turn
// into empty strings. The pointer leads into Quesheet and holds until the list changes.
const QuesheetItem* PlayerStatus::CurrentItem() const {
    return QuesheetIndex < Quesheet.size() ? &Quesheet[QuesheetIndex] : nullptr;
}

std::string PlayerStatus::GetCurrentFileName() const {
    const QuesheetItem* item = CurrentItem();
    return item ? item->FileName : std::string();
}

std::string PlayerStatus::GetCurrentPlayPath() const {
    const QuesheetItem* item = CurrentItem();
    return item ? item->PlayPath : std::string();
}

std::string PlayerStatus::GetCurrentServerUrl() const {
    const QuesheetItem* item = CurrentItem();
    return item ? item->ServerUrl : std::string();
}

std::string PlayerStatus::GetCurrentTimeshiftName() const {
    const QuesheetItem* item = CurrentItem();
    return item ? MakeTimeshiftName(item->FileName) : std::string();
}

std::string PlayerStatus::MakeTimeshiftName(const std::string& path) const {
    // With the file name "mp4:a.f4v" and the user id "7" this is "mp4:a.f4v_7_0". A name without a
    // slash passes through GetFileName unchanged.
    return GetFileName(path) + "_" + UserId + "_0";
}

std::string GetFileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A path that ends in a slash has an empty file name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AddMp4Prefix(const std::string& path) {
    // The length test asks for at least one character before the extension, so a bare ".mp4" gets
    // no prefix. "A.MP4" becomes "mp4:A.MP4", its own letters kept as they are.
    if (path.size() > 4 && (EndsWithIgnoringCase(path, ".mp4") || EndsWithIgnoringCase(path, ".f4v"))) {
        return "mp4:" + path;
    }
    return path;
}

std::wstring SelectNodeText(const platform::XmlNode& node, std::wstring_view xpath) {
    try {
        return node.selectSingleNode(xpath).text();
    } catch (const platform::EXmlError&) {
        // An XML error reads as empty text, so Parse needs no handler for each field and can test
        // for a refusal by whether the code is empty.
        return std::wstring();
    }
}

}  // namespace nico
