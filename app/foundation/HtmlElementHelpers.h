#pragma once

#include <string>
#include <vector>

#include "platform/html/HtmlInterfaces.h"

// Building HTML documents from page text, and searching and reading their elements. Every search
// looks only below the root, never at the root itself. Texts compare as SameTextTrimmed does.

using HtmlElementList = std::vector<TComInterface<IHTMLElement>>;

// Equal after both lose the white space at their ends, without regard to letter case.
bool SameTextTrimmed(const std::wstring& a, const std::wstring& b);

// Whether every class of `wantedClasses` is among `elementClasses`; both lists are split at spaces.
// A list of no classes is contained in every list.
bool ClassListContains(const std::wstring& elementClasses, const std::wstring& wantedClasses);

// Every element reached from the root through child elements named by the tags of `path`, in
// document order. The path's pieces are separated by "/"; empty pieces do not count. With an
// empty root the list stays as it was.
bool FindElementsByPath(const TComInterface<IHTMLElement>& root, const std::wstring& path, HtmlElementList& elements);

// Every descendant with that tag (any tag when empty) whose class list contains `wantedClasses`,
// in document order. The list is emptied first.
bool FindElementsByTagAndClass(const TComInterface<IHTMLElement>& root, const std::wstring& tag,
                               const std::wstring& wantedClasses, HtmlElementList& elements);
bool FindElementsByClass(const TComInterface<IHTMLElement>& root, const std::wstring& wantedClasses,
                         HtmlElementList& elements);

// The first descendant in document order with that id (an element without an id has none), or
// with that tag and classes. When none matches, `element` stays as it was.
bool FindElementById(const TComInterface<IHTMLElement>& root, const std::wstring& id,
                     TComInterface<IHTMLElement>& element);
bool FindElementByTagAndClass(const TComInterface<IHTMLElement>& root, const std::wstring& tag,
                              const std::wstring& wantedClasses, TComInterface<IHTMLElement>& element);

// The attribute's value as written in the page; empty when the element has no such attribute.
// The element must be present.
std::wstring GetElementAttribute(const TComInterface<IHTMLElement>& element, const std::wstring& name);
// The element must be present.
std::wstring GetElementClassName(const TComInterface<IHTMLElement>& element);
// Empty for an empty reference.
std::wstring GetElementInnerText(const TComInterface<IHTMLElement>& element);

// A document of UTF-8 page text; raises Exception "UnicodeText is empty." for an empty text, and
// "Could not create IHTMLDocument instance." when the parser cannot work (platform::ParseHtml's
// ReaderFailed) or memory runs out. Empty for a page that cannot be read within the parser's
// bounds, or whose parse the thread's end stopped.
TComInterface<IHTMLDocument2> ParseHtmlDocument(const std::string& utf8);

// ReaderFailed: the parser could not work (platform::ParseHtml), whatever the page.
enum class HtmlDocumentResult { Success, InvalidArgument, OutOfMemory, ReaderFailed, Unreadable };

// A document of page text, which may be empty. Only on success does `document` receive it; a null
// `document` is an invalid argument, a page beyond the parser's bounds (or whose parse the
// thread's end stopped) unreadable.
HtmlDocumentResult CreateHtmlDocumentFromText(const std::wstring& text, TComInterface<IHTMLDocument2>* document);
// The same of UTF-8 text as fetched, without a wide copy: a page at the read limit (64 MiB) would
// take four times that as wide text.
HtmlDocumentResult CreateHtmlDocumentFromText(const std::string& utf8, TComInterface<IHTMLDocument2>* document);

// Decodes "&amp;", "&lt;", "&gt;" and "&quot;" in place, each in one pass over the whole text in
// this order, so an escaped reference such as "&amp;lt;" ends as "<". No other reference is
// decoded.
void DecodeHtmlEntities(std::string& text);
