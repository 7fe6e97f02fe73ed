/*
 * Collects mostly independent helpers for the version text, shortcut files, screen scaling, size
 * texts and live page addresses. The only changeable state is the version override, which is read
 * and set under one mutex. Both size formatters round up to kilobytes first and then share the
 * digit grouping.
 */
#include "app/foundation/Utility.h"

#include <boost/regex.hpp>
#include <mutex>
#include <optional>

#include "Version.h"
#include "common/SiteHosts.h"
#include "platform/fs/FatVolume.h"
#include "platform/fs/File.h"
#include "platform/http/UrlReference.h"
#include "platform/text/Encoding.h"
#include "platform/ui/Screen.h"

namespace {

// Read by worker threads too.
std::mutex fileVersionMutex;
// Guarded by fileVersionMutex; while it is empty, the build's version is answered.
std::optional<AnsiString> fileVersionForTesting;

// Without the overflow of (bytes + 1023) / 1024 near the top of the range.
std::uint64_t KiloBytesRoundedUp(std::uint64_t bytes) { return bytes / 1024 + (bytes % 1024 != 0); }

}  // namespace

AnsiString GetModuleFileVersion() {
    // The lock also covers copying the text into the result, so a version set at the same moment
    // cannot change it halfway.
    const std::lock_guard lock(fileVersionMutex);
    return fileVersionForTesting ? *fileVersionForTesting : AnsiString(ORBITCLIP_FILE_VERSION);
}

void SetModuleFileVersionForTesting(std::optional<AnsiString> version) {
    const std::lock_guard lock(fileVersionMutex);
    fileVersionForTesting = std::move(version);
}

bool CreateInternetShortcut(const std::wstring& filePath, const std::wstring& url) {
    // A line break would add lines, and so settings, to the file; a NUL would cut the URL short.
    if (filePath.empty() || url.empty() || url.find_first_of(std::wstring(L"\r\n\0", 3)) != std::wstring::npos) {
        return false;
    }
    std::string target = platform::WideToUtf8(url);
    // An RFC 3986 scheme and its ":" ("mailto:a@b.c" has one, "www.example.com/a" has none).
    if (platform::UrlScheme(target).empty()) target = "http://" + target;

    const std::string text = "[InternetShortcut]\r\nURL=" + target + "\r\n";
    platform::File file = platform::File::Open(platform::WideToUtf8(filePath), platform::kWriteAccess,
                                               platform::kShareRead, platform::FileDisposition::CreateAlways);
    // Success needs every byte written; a short write answers false.
    return file.IsOpen() && file.Write(text.data(), text.size()) == static_cast<std::int64_t>(text.size());
}

float ScaleForDpi(float value) {
    // 96 DPI is the unscaled size: at 144 DPI the ratio is 1.5 and 10 becomes 15.
    const float ratio = static_cast<float>(platform::ScreenPixelsPerInch()) / 96.0f;
    return value * ratio;
}

bool IsFatVolume(const AnsiString& rootFolder) { return platform::IsOnFatFileSystem(rootFolder); }

AnsiString InsertThousandsSeparators(AnsiString digits) {
    // The remainder is the length of the leading group. "1234567" starts at 1, gets a comma there
    // and the next at 5, the step past each comma included: "1,234,567". "123456" starts at 0,
    // where none is inserted, and gets its comma at 3. The text must be digits only, as a sign
    // would be counted like a digit.
    std::size_t p = digits.size() % 3;
    while (p < digits.size()) {
        if (p != 0) {
            digits.insert(p, 1, ',');
            ++p;
        }
        p += 3;
    }
    return digits;
}

// One byte more than a kilobyte, 1025, gives "2 KB"; 0 gives "0 KB".
AnsiString FormatKiloBytes(std::uint64_t bytes) {
    return AnsiString(InsertThousandsSeparators(AnsiString(std::to_string(KiloBytesRoundedUp(bytes)))) + " KB");
}

// Rounding to kilobytes first matters near a boundary: 1,048,575 bytes become 1024 KB and so "1
// MB", though they are one byte short of it. A single byte gives "0 MB".
AnsiString FormatMegaBytes(std::uint64_t bytes) {
    return AnsiString(InsertThousandsSeparators(AnsiString(std::to_string(KiloBytesRoundedUp(bytes) / 1024))) + " MB");
}

bool IsVistaOrLater() { return true; }

// The whole text has to match, so an https address or one with nothing after "/watch/" is refused.
// On the Lumicast host, folders may come before "channel/", as in "/a/channel/x".
bool IsLiveUrl(const std::string& url) {
    static const boost::regex patterns[] = {
        boost::regex("^http://" + sitehosts::EscapeDots(sitehosts::kNicoLiveHost) + "/watch/.+$"),
        boost::regex("^http://" + sitehosts::EscapeDots(sitehosts::kLumicastWebHost) + "/(.*/)?channel/.+$"),
    };
    for (const auto& pattern : patterns) {
        if (boost::regex_match(url, pattern)) return true;
    }
    return false;
}

bool IsNicoliveUrl(const std::string& url) {
    static const boost::regex pattern("^http://" + std::string(sitehosts::kNicoLiveHost) + "/watch/.+$");
    return boost::regex_match(url, pattern);
}
