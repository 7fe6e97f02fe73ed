#pragma once

#include <string>
#include <string_view>

// The VCL's narrow text type. On Linux the "ANSI code page" is UTF-8, so it holds UTF-8 bytes; it
// is a type of its own only so that the overloads the program keeps for std::string and
// AnsiString stay distinct.
class AnsiString : public std::string {
public:
    using std::string::string;
    AnsiString() = default;
    AnsiString(const std::string& text) : std::string(text) {}
    AnsiString(std::string&& text) : std::string(std::move(text)) {}
    explicit AnsiString(std::string_view text) : std::string(text) {}

    int Length() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
};
