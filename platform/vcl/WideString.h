#pragma once

#include <optional>
#include <string>

// COM's BSTR as the VCL wraps it: a counted text that may also be null, which differs from empty.
class WideString {
public:
    WideString() = default;
    WideString(std::wstring text) : text_(std::move(text)) {}

    bool IsNull() const { return !text_.has_value(); }
    // The stored characters, zero characters included; empty for a null string.
    std::wstring Text() const { return text_.value_or(std::wstring()); }

private:
    std::optional<std::wstring> text_;
};
