/*
 * Replaces invalid characters and CRs before it checks for an empty name, and cuts last, when
 * lengths are final.
 */
#include "recorder/rtmp/FileTitle.h"

#include <algorithm>
#include <utility>

namespace rtmp {

std::wstring MakeFileTitle(const std::wstring& title) {
    std::wstring name = MakeValidFileNameW(title);
    std::replace(name.begin(), name.end(), L'\r', L' ');
    if (name.empty()) return L"_";
    return CutToUtf8NameLength(std::move(name), kMaxFileTitleBytes);
}

}  // namespace rtmp
