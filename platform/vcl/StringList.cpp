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
    if (strings_.empty()) return;
    strings_.clear();
    Changed();
}

void TStringList::Assign(const TStringList& source) {
    if (&source == this) return;
    strings_ = source.strings_;
    Changed();
}

void TStringList::Changed() {
    if (OnChange) OnChange();
}
