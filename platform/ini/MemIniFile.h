#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/text/AnsiString.h"
#include "platform/vcl/SysUtils.h"

// The VCL's in-memory INI reader. The file is read once: each line trimmed of blanks and control
// characters; empty lines and lines starting with ";" skipped; "[name]" opens a section; any other
// line in a section is "key=value", both sides trimmed, the value kept as written (quotes and
// backslashes included). Lines before the first section and lines without "=" are ignored, as is
// a UTF-8 byte-order mark at the start. Names match without regard to ASCII case. A section that
// appears twice is one section, and of two equal keys the first wins.
class TMemIniFile {
public:
    // A missing or unreadable file reads as a file without sections.
    explicit TMemIniFile(const std::string& fileName);
    // The file's content read elsewhere.
    static TMemIniFile FromText(std::string_view content);

    bool SectionExists(const AnsiString& section) const;
    bool ValueExists(const AnsiString& section, const AnsiString& name) const;
    AnsiString ReadString(const AnsiString& section, const AnsiString& name, const AnsiString& defaultValue) const;
    // A value that is no decimal 32-bit integer gives the default.
    int ReadInteger(const AnsiString& section, const AnsiString& name, int defaultValue) const;

private:
    TMemIniFile() = default;
    void Parse(std::string_view text);

    using Section = std::map<std::string, std::string, CompareTextLess>;

    const std::string* Find(const AnsiString& section, const AnsiString& name) const;

    std::map<std::string, Section, CompareTextLess> sections_;
};
