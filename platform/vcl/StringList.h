#pragma once

#include <functional>
#include <vector>

#include "platform/text/AnsiString.h"

// The VCL's list of texts, as far as the program uses it: an ordered list that tells its owner of
// every change.
class TStringList {
public:
    int Count() const { return static_cast<int>(strings_.size()); }
    const AnsiString& operator[](int index) const { return strings_.at(static_cast<std::size_t>(index)); }
    const std::vector<AnsiString>& Strings() const { return strings_; }

    // The index of the new text.
    int Add(const AnsiString& text);
    // Raises std::out_of_range for an index that names no text.
    void Delete(int index);
    void Clear();
    // Replaces the texts with a copy of another list's.
    void Assign(const TStringList& source);

    // Runs after every change.
    std::function<void()> OnChange;

private:
    void Changed();

    std::vector<AnsiString> strings_;
};
