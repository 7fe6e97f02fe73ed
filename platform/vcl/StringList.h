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
    // Replaces the texts with the items of a comma text: items are separated by a comma or by
    // blanks (any byte up to the space) outside double quotes; an item may be enclosed in double
    // quotes, inside which a doubled quote stands for one and commas and blanks are text; a comma
    // at the very end adds an empty item. One change.
    void SetCommaText(const AnsiString& text);

    // Runs after every change.
    std::function<void()> OnChange;

private:
    void Changed();

    std::vector<AnsiString> strings_;
};
