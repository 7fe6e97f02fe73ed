// Feeds arbitrary output of the recorder, as UTF-16LE, to the report parser line by line, as the
// recording thread does, and checks what the recorder and the parser promise each other: a
// reported file is always directly inside the output folder, and a title or a file name written
// with QuoteReportValue comes back as it was written.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/tasks/RecParser.h"
#include "platform/text/Encoding.h"
#include "recorder/log/QuoteReportValue.h"

namespace {

const std::wstring kFolder = L"/rec/live";
const std::wstring kPrefix = kFolder + L"/";

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsFileName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(std::wstring(L"/\0", 2)) == std::wstring::npos;
}

// The one line-break escape of the reader gives every CR LF, CR and LF back as LF.
std::wstring AsReadBack(const std::wstring& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        out += text[i] == L'\r' ? L'\n' : text[i];
    }
    return out;
}

void CheckFiles(const TRecParser& parser) {
    for (const TDownloadedFileInfo& file : parser.Files) {
        if (file.FullPath.empty()) continue;
        Check(file.FullPath.starts_with(kPrefix) && IsFileName(file.FullPath.substr(kPrefix.size())));
        Check(file.Folder == kPrefix);
    }
}

// The lines of the output, cut at CR and LF as the recording thread cuts them.
void ParseOutput(const std::wstring& output) {
    TRecParser parser(kFolder);
    std::size_t start = 0;
    while (start <= output.size()) {
        const std::size_t end = std::min(output.find_first_of(L"\r\n", start), output.size());
        parser.ParseLine(output.substr(start, end - start));
        start = end + 1;
    }
    CheckFiles(parser);
}

void CheckReportsReadBack(const std::wstring& text) {
    TRecParser parser(kFolder);
    parser.ParseLine(L"! title:" + QuoteReportValue(text));
    Check(parser.GetTitle() == AsReadBack(text));

    parser.ParseLine(L"! file_path:" + QuoteReportValue(kPrefix + text));
    const std::wstring& path = parser.Files.at(0).FullPath;
    const bool plainName = IsFileName(text) && text.find_first_of(L"\r\n") == std::wstring::npos;
    if (plainName) Check(path == kPrefix + text);
    if (!path.empty()) Check(path == AsReadBack(kPrefix + text));
    CheckFiles(parser);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    const std::wstring output = platform::Utf16ToWide(units);
    ParseOutput(output);
    CheckReportsReadBack(output);
    return 0;
}
