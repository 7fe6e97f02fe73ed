#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/html/HtmlInterfaces.h"
#include "platform/vcl/DateTime.h"

// The readers of the live timetables: they turn a niconico live programme page or the Lumicast
// discovery page into the broadcasts a reservation is made from. Every failure raises Exception
// with a message for the user; the date conversions raise EConvertError.

// One broadcast found on a page.
struct TLiveSchedule {
    std::string url;  // the broadcast's page (UTF-8)
    std::wstring title;
    TDateTime start;  // UTC
    // The niconico page reserves the broadcast for the channel's members.
    bool memberOnly = false;
};

// The largest page the readers take, the programme page and the discovery page alike: far above
// any real timetable page, and small enough to be read within about a second. The window reads
// them on a worker.
inline constexpr std::size_t kMaxTimetablePageBytes = 4 * 1024 * 1024;
// The answer to a larger one.
inline constexpr const char* kTimetablePageTooLarge = "ページが大きすぎます。";

// A document of a timetable page's text (UTF-8); raises Exception for a larger page than
// kMaxTimetablePageBytes or an empty one. Empty for a page that cannot be read within the parser's
// bounds (platform::ParseHtml).
TComInterface<IHTMLDocument2> ParseTimetablePage(const std::string& html);

// Reads a niconico live programme page (UTF-8 bytes as received) into the title (the page's whole
// title), the member-only mark and the start; the url is the caller's.
void ParseGatePage(const std::string& html, TLiveSchedule& schedule);

// The start of a programme page's date text: its first "yyyy/mm/dd" followed by at least two
// "hh:mm" (full-width colons also do), with the last of them as the local time of day. An hour of
// 24 or more belongs to the next day.
void ParseProgramDateTime(const std::wstring& text, TLiveSchedule& schedule);

// Where the discovery page lists its broadcasts, one child element each, from the body.
inline constexpr const wchar_t* kLumicastProgrammeListPath = L"div[4]/div/div[2]/div[3]/ul";

// Called for each broadcast taken into the list, before it is appended: every link at any depth
// below the list's child at `childIndex` (counted among all its children, dropped ones included)
// is to lead to "lumicast:<programme>", `programme` being the broadcast's position in the list.
using TProgrammeLinkRewrite = std::function<void(int childIndex, int programme)>;

// Reads the Lumicast discovery page, a document of the page's markup, into `programmes` (emptied
// first). A child without markup, or whose time stamp does not fit 64 bits, is passed over and
// takes no number. An error ends the walk; the broadcasts read before it stay in the list.
void ParseLumicastEventPage(const TComInterface<IHTMLDocument2>& document, std::vector<TLiveSchedule>& programmes,
                            const TProgrammeLinkRewrite& rewrite);
