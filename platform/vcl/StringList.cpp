/*
 * Keeps an ordered vector of texts and runs the owner's callback once a method has altered it. The
 * vector is already in its new state by then, so the callback can read the list.
 */
#include "platform/vcl/StringList.h"

#include <stdexcept>

int TStringList::Add(const AnsiString& text) {
    strings_.push_back(text);
    Changed();
    return Count() - 1;
}

void TStringList::Delete(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("TStringList::Delete");
    strings_.erase(strings_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    // Nothing changes here, so the owner is not told.
    if (strings_.empty()) return;
    strings_.clear();
    Changed();
}

void TStringList::Assign(const TStringList& source) {
    if (&source == this) return;
    strings_ = source.strings_;
    Changed();
}

namespace {

// The comparison is unsigned so that UTF-8 bytes from 0x80 up are not taken for negative values
// below the space.
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

// The quoted item at `at` (its opening quote), up to its closing quote or the end; `at` ends past it.
std::string QuotedItem(const std::string& text, std::size_t& at) {
    std::string item;
    for (++at; at < text.size(); ++at) {
        if (text[at] != '"') {
            item += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '"') {
            item += '"';
            ++at;
        } else {
            ++at;
            break;
        }
    }
    return item;
}

}  // namespace

void TStringList::SetCommaText(const AnsiString& text) {
    // The VCL's reading: a zero byte ends the text.
    const std::string source = text.substr(0, text.find('\0'));
    std::vector<AnsiString> items;
    std::size_t at = 0;
    while (at < source.size() && IsBlank(source[at])) ++at;
    while (at < source.size()) {
        if (source[at] == '"') {
            items.emplace_back(QuotedItem(source, at));
        } else {
            // A quote inside an unquoted item is plain text. The item may be empty: "a,,b" gives
            // a, an empty text and b.
            const std::size_t start = at;
            while (at < source.size() && !IsBlank(source[at]) && source[at] != ',') ++at;
            items.emplace_back(source.substr(start, at - start));
        }
        while (at < source.size() && IsBlank(source[at])) ++at;
        if (at < source.size() && source[at] == ',') {
            // The comma must be the very last byte: "a," gives two items, but "a, " gives one.
            if (at + 1 == source.size()) items.emplace_back();
            do {
                ++at;
            } while (at < source.size() && IsBlank(source[at]));
        }
    }
    strings_ = std::move(items);
    Changed();
}

void TStringList::Changed() {
    if (OnChange) OnChange();
}
