#pragma once

#include <map>
#include <string>
#include <utility>

#include "app/schedule/ScheduleDB.h"

// The search parameters of a favourite search travel in the `command` column as one text:
// "key=value;" per entry in key order, with ";" and "\" in values escaped by a backslash.
using TScheduleCommandParams = std::map<std::wstring, std::wstring>;

std::wstring EncodeScheduleCommand(const TScheduleCommandParams& params);
// Adds the entries of the text to `params` (an entry under the same key is replaced; the map is
// not cleared first).
void DecodeScheduleCommand(std::wstring command, TScheduleCommandParams& params);
// Everything before the first "=" is the key, everything after it the value.
std::pair<std::wstring, std::wstring> SplitScheduleCommandPair(const std::wstring& item);
std::wstring EscapeScheduleCommandText(const std::wstring& text);

// Sets the row's next_execution to the first flagged weekday at its start time that lies after
// now (local time), trying today and the seven days after it. A week flag without any "1" clears
// `enabled` instead and leaves next_execution alone.
void CalcNextExecution(TScheduleTableRow& row);
