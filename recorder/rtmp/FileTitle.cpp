#include "recorder/rtmp/FileTitle.h"

#include <algorithm>

#include "common/ValidFileName.h"

namespace rtmp {
namespace {

// The bytes of one element in the file name's UTF-8 (WideToUtf8 of TextConversion.h).
std::size_t Utf8Length(wchar_t c) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x80) return 1;
    if (code < 0x800) return 2;
    if (code < 0x10000 || code > 0x10FFFF) return 3;
    return 4;
}

}  // namespace

std::wstring MakeFileTitle(const std::wstring& title) {
    std::wstring name = MakeValidFileNameW(title);
    std::replace(name.begin(), name.end(), L'\r', L' ');
    if (name.empty()) return L"_";
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        bytes += Utf8Length(name[i]);
        if (bytes > kMaxFileTitleBytes) {
            name.resize(i);
            break;
        }
    }
    return name;
}

}  // namespace rtmp
