/*
 * Fetches items and tests for the end of a walk. An iterator without a collection counts as at its
 * end, so a default one closes a loop over a collection of any length.
 */
#include "app/foundation/HtmlElementCollectionIterator.h"

static_assert(std::input_iterator<HtmlElementCollectionIterator>);

HtmlElementCollectionIterator::reference HtmlElementCollectionIterator::operator*() const {
    current_ = collection_->item(index_);
    return current_;
}

bool HtmlElementCollectionIterator::operator==(const HtmlElementCollectionIterator& other) const {
    if (collection_ && other.collection_) return collection_ == other.collection_ && index_ == other.index_;
    return AtEnd() == other.AtEnd();
}

bool HtmlElementCollectionIterator::AtEnd() const { return !collection_ || index_ >= collection_->length(); }
