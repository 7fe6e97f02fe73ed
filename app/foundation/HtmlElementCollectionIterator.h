#pragma once

#include <cstdint>
#include <iterator>

#include "platform/html/HtmlInterfaces.h"

// Walks an element collection (an element's children, or all elements of a document) with
// ordinary iterator loops. Nothing is cached: every dereference asks the collection for the item
// again, and every comparison with the end reads its length again, so a collection that changes
// during the walk moves the walk's end.
class HtmlElementCollectionIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TComInterface<IHTMLElement>;
    using difference_type = std::int32_t;
    using pointer = value_type*;
    using reference = value_type&;

    // The end iterator.
    HtmlElementCollectionIterator() = default;
    // The begin iterator over `collection`.
    explicit HtmlElementCollectionIterator(TComInterface<IHTMLElementCollection> collection)
        : collection_(std::move(collection)) {}

    // The item at the current position, fetched now; empty when it is no element.
    reference operator*() const;

    HtmlElementCollectionIterator& operator++() {
        ++index_;
        return *this;
    }
    void operator++(int) { ++*this; }

    // Two iterators over collections are equal when they walk the same collection and stand at the
    // same position; otherwise they are equal when both or neither are at their end.
    bool operator==(const HtmlElementCollectionIterator& other) const;

private:
    bool AtEnd() const;

    TComInterface<IHTMLElementCollection> collection_;
    // Held so that the reference a dereference returns stays valid until the next one.
    mutable TComInterface<IHTMLElement> current_;
    std::int32_t index_ = 0;
};
