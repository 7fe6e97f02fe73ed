#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/ComInterface.h"

// The read-only surface of an HTML document that the program reads. Texts are wide; a text the
// document lacks is empty. Every reference keeps its whole document alive.

class IHTMLElementCollection;

class IHTMLElement {
public:
    virtual ~IHTMLElement() = default;

    // The direct child elements, in document order.
    virtual TComInterface<IHTMLElementCollection> children() const = 0;
    // In upper case, as the page's markup names it ("DIV", "MY-TAG").
    virtual std::wstring tagName() const = 0;
    virtual std::wstring className() const = 0;
    virtual std::wstring id() const = 0;
    // The value as written in the page (references decoded, links not made absolute); none when
    // the element has no such attribute. Names compare without regard to ASCII case.
    virtual std::optional<std::wstring> getAttribute(std::wstring_view name) const = 0;
    // The rendered text: white space collapsed, CR LF where lines break.
    virtual std::wstring innerText() const = 0;
    // The markup of the content, serialised again with double-quoted attributes.
    virtual std::wstring innerHTML() const = 0;
};

class IHTMLElementCollection {
public:
    virtual ~IHTMLElementCollection() = default;

    virtual std::int32_t length() const = 0;
    // The item at `index`; empty when there is none there or it is no element.
    virtual TComInterface<IHTMLElement> item(std::int32_t index) const = 0;
};

class IHTMLDocument2 {
public:
    virtual ~IHTMLDocument2() = default;

    // The text of the first TITLE element, unchanged.
    virtual std::wstring title() const = 0;
    // The BODY (or FRAMESET) element; empty when the document has none.
    virtual TComInterface<IHTMLElement> body() const = 0;
    // Every element of the document in document order.
    virtual TComInterface<IHTMLElementCollection> all() const = 0;
};

// One document interface serves both names.
using IHTMLDocument = IHTMLDocument2;
