#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TGuid {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    friend bool operator==(const TGuid&, const TGuid&) = default;
};

// A fresh GUID; false (and `guid` untouched) when none can be had.
bool CreateGuid(TGuid& guid);

// A fresh identifier text: a lower-case GUID of 36 characters without braces, or, when no GUID
// can be had, "yyyymmdd-hhmmss-mmmm-rrrrrrrr" from the local time and the thread's rand().
std::wstring MakeGuidString();

// Replaces where GUIDs come from (false: none to be had); an empty function restores the system's.
void SetGuidSourceForTesting(std::function<bool(TGuid&)> source);
