#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/XmlDocument.h"

namespace nico {

// One recorded part of a time-shift broadcast: a "/publish" item of the quesheet.
struct QuesheetItem {
    std::int32_t Vpos = 0;
    std::string PublishId;
    std::string FileName;   // AddMp4Prefix of the last "/"-part of the content path
    std::string PlayPath;   // AddMp4Prefix of the content path
    std::string ServerUrl;  // the item's server, else the answer's rtmp url
};

// What the recorder needs to know of a niconico live broadcast, from the live API's player status:
// the RTMP server, application, ticket and stream, the comment server, the title and, for a
// time-shift broadcast, its recorded parts. Plain data; texts are UTF-8 (ResponseText holds the
// answer's bytes).
//
// Update raises ENicoApiError ("Could not open URL.", the transfer's error text, "Could not load
// XML.", "selectSingleNode failed.", "getNamedItem failed. (status)", "Invalid main content.",
// "Invalid main content parameter.", "Invalid quesheet item.", "rtmp_url parse error."). A refusal
// of the API is no error: Status is then not "ok" and ErrorCode says why.
class PlayerStatus {
public:
    // Takes the live id ("lv" or "co" and digits, the first in the URL); nothing is fetched.
    // ENicoApiError "Invalid live_id string." when the URL holds none.
    explicit PlayerStatus(const std::string& url);

    // Fetches and reads the player status; on any error the record is cleared and the error
    // passed on.
    void Update();
    // GETs the player status into ResponseText, with the user's cookies (a log-in of the main
    // program applies).
    void Fetch();
    // Reads ResponseText into the fields.
    void Parse();
    // Empties every text, the times and flags, and the index; the quesheet stays.
    void Clear();

    // Of the item at QuesheetIndex; empty when there is none.
    std::string GetCurrentFileName() const;
    std::string GetCurrentPlayPath() const;
    std::string GetCurrentServerUrl() const;
    std::string GetCurrentTimeshiftName() const;
    // The last "/"-part of `path`, "_", the user id and "_0": the stream a time-shift part plays.
    std::string MakeTimeshiftName(const std::string& path) const;

    std::string Status;  // "ok", or what the API answered; empty for its error form
    std::string ErrorCode;
    std::string ErrorDescription;  // of the error form only
    std::string LiveId;
    std::string WatchUrl;
    std::string UserId;
    bool IsArchive = false;  // a time-shift broadcast
    std::string RtmpUrl;
    std::string RtmpHost;
    std::string RtmpPort;
    std::string RtmpApp;
    std::string Ticket;
    std::string ContentServerUrl;  // of an "rtmp" main content
    std::string StreamName;
    std::string PlayStream;  // of an "rtmp" main content
    std::string ResponseText;
    std::string CommentServerAddress;
    std::string CommentServerPort;
    std::string CommentThread;
    std::wstring Title;
    std::wstring Description;
    std::int64_t BaseTime = 0;
    std::int64_t OpenTime = 0;
    std::int64_t StartTime = 0;
    bool IsRtmpContent = false;  // for a time-shift broadcast: the form of the last "/publish"
    bool IsAkamaiContent = false;
    std::vector<QuesheetItem> Quesheet;
    unsigned QuesheetIndex = 0;

private:
    void ParseMainContent(const platform::XmlNode& document);
    void ParseQuesheet(const platform::XmlNode& document);
    void SplitRtmpUrl();
    const QuesheetItem* CurrentItem() const;
};

// The text after the last "/"; the whole text when there is none.
std::string GetFileName(const std::string& path);

// "mp4:" + `path` when it is one or more characters followed by ".mp4" or ".f4v" (any case);
// otherwise `path` unchanged.
std::string AddMp4Prefix(const std::string& path);

// The text of the first node `xpath` selects from `node`; empty when it selects none, and also
// when the XPath cannot be built (as from a name holding a quote), since a missing element is
// never an error by itself.
std::wstring SelectNodeText(const platform::XmlNode& node, std::wstring_view xpath);

}  // namespace nico
