#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/html/HtmlInterfaces.h"

// A small path language that picks one element by the tags of its ancestors, one level per step,
// such as "table/tr[2]/td[3]" below a start element. Steps are separated by "/", and every
// separator counts: "a//b", "/a" and "a/" hold an empty step, which names no element.

// One step: the tag of a child, compared without regard to case, and which child of that tag:
// 0 the first, n >= 1 the n-th.
struct XToken {
    std::wstring TagName;
    std::int32_t Index = 0;
};

using XTokens = std::vector<XToken>;

class EXPathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends the steps of `path`. A step "tag[n]" of word characters and a decimal number gives the
// tag and the index; any other step, "td[x]" or "my-tag[2]" for example, is a tag as it stands.
// Raises EXPathError "invalid index." for an index beyond the int range.
void ParseElementPath(std::wstring path, XTokens& steps);

// The child of `element` that `step` names; when there is none, `result` stays as it was.
bool FindChildElement(const TComInterface<IHTMLElement>& element, const XToken& step,
                      TComInterface<IHTMLElement>& result);

// The element that `path` leads to from `start` (the empty path leads to `start` itself); when it
// leads nowhere, `result` stays as it was. EXPathError of the path passes on before any element
// is visited.
bool FindElementByPath(const TComInterface<IHTMLElement>& start, std::wstring path,
                       TComInterface<IHTMLElement>& result);
