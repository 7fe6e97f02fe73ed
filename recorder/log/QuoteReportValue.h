#pragma once

#include <string>

// A value of a report line ("! title:", "! file_path:") between double quotes, escaped for the
// main program's reader: every backslash doubled, then every double quote preceded by a
// backslash, then every CR LF, CR or LF written as "\n". So spaces and colons stay inside the
// value, and no value can break the line or forge another report.
std::wstring QuoteReportValue(const std::wstring& text);
