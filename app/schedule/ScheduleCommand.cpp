/*
 * Turns a map of search parameters into one line of text and back, and works out when a schedule
 * row runs next. Encoding escapes values only, so keys must hold no ";", "\" or "=". Decoding
 * takes the escapes off while it scans and splits each finished entry afterwards, so an escaped
 * ";" never ends an entry.
 */
#include "app/schedule/ScheduleCommand.h"

#include <cmath>

std::wstring EncodeScheduleCommand(const TScheduleCommandParams& params) {
    std::wstring command;
    for (const auto& [key, value] : params) command += key + L"=" + EscapeScheduleCommandText(value) + L";";
    return command;
}

void DecodeScheduleCommand(std::wstring command, TScheduleCommandParams& params) {
    std::wstring item;
    bool escaped = false;
    const auto store = [&] {
        auto [key, value] = SplitScheduleCommandPair(item);
        params[key] = std::move(value);
        item.clear();
    };
    for (const wchar_t c : command) {
        if (escaped) {
            escaped = false;
            // Only the two escaped characters survive; a backslash before anything else drops both.
            if (c == L';' || c == L'\\') item += c;
        } else if (c == L'\\') {
            escaped = true;
        } else if (c == L';') {
            store();
        } else {
            item += c;
        }
    }
    if (!item.empty()) store();
}

std::pair<std::wstring, std::wstring> SplitScheduleCommandPair(const std::wstring& item) {
    // Only the first "=" splits, so "q=a=b" gives the key "q" and the value "a=b".
    const auto equals = item.find(L'=');
    if (equals == std::wstring::npos) return {item, std::wstring()};
    return {item.substr(0, equals), item.substr(equals + 1)};
}

std::wstring EscapeScheduleCommandText(const std::wstring& text) {
    std::wstring escaped;
    for (const wchar_t c : text) {
        // The text a;b\c becomes a\;b\\c.
        if (c == L';' || c == L'\\') escaped += L'\\';
        escaped += c;
    }
    return escaped;
}

void CalcNextExecution(TScheduleTableRow& row) {
    std::wstring flags = row.week_flag;
    if (flags.find(L'1') == std::wstring::npos) {
        row.enabled = false;
        return;
    }
    // A short text counts as "0" for the days it lacks: "01" becomes "0100000", Monday only.
    if (flags.size() < 7) flags.resize(7, L'0');

    int hour, minute, second, milliseconds;
    DecodeTime(row.start_time, hour, minute, second, milliseconds);
    const TDateTime timeOfDay = EncodeTime(hour, minute, second, milliseconds);

    const double today = std::trunc(Now());
    TDateTime result = 0;
    // Eight days: a search flagged for today only, whose time has passed, lands on next week's day.
    for (int offset = 0; offset < 8; ++offset) {
        const TDateTime day = today + offset;
        const int weekday = DateTimeToSystemTime(day).DayOfWeek;  // 0 = Sunday = the first flag
        if (flags[static_cast<std::size_t>(weekday)] != L'1') continue;
        result = day + timeOfDay;
        // Strictly later, in whole milliseconds. With only Wednesday flagged for 10:00 and now
        // Wednesday 12:00, offset 0 gives a past time and the loop goes on to offset 7.
        if (DateTimeToMilliseconds(result) > DateTimeToMilliseconds(Now())) break;
    }
    row.next_execution = result;
}
