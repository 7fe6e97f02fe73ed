/*
 * Parses a path into steps, then walks down the element tree, one level of children per step. The
 * child found for one step becomes the parent for the next. There is no backtracking: "div/p"
 * fails when the first div has no p, even if a second div has one.
 */
#include "app/browser/HtmlElementPath.h"

#include <boost/regex.hpp>
#include <limits>

#include "app/foundation/HtmlElementCollectionIterator.h"
#include "platform/text/WideText.h"

namespace {

XToken ParseStep(const std::wstring& step) {
    // Word characters and digits are the ASCII ones, and the whole step must match.
    static const boost::wregex indexed(L"([A-Za-z0-9_]+)\\[([0-9]+)\\]");
    boost::wsmatch match;
    if (!boost::regex_match(step, match, indexed)) return {step, 0};
    std::int64_t index = 0;
    for (const wchar_t digit : match.str(2)) {
        index = index * 10 + (digit - L'0');
        // Checked after each digit, so the 64-bit value cannot overflow, however many digits
        // follow.
        if (index > std::numeric_limits<std::int32_t>::max()) throw EXPathError("invalid index.");
    }
    return {match.str(1), static_cast<std::int32_t>(index)};
}

}  // namespace

void ParseElementPath(std::wstring path, XTokens& steps) {
    if (path.empty()) return;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find(L'/', start);
        steps.push_back(ParseStep(path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)));
        if (end == std::wstring::npos) break;
        // For "a/" this gives 2, the text's length, where substr still yields the empty last step.
        start = end + 1;
    }
}

bool FindChildElement(const TComInterface<IHTMLElement>& element, const XToken& step,
                      TComInterface<IHTMLElement>& result) {
    if (!element) return false;
    const TComInterface<IHTMLElementCollection> children = element->children();
    if (!children) return false;
    std::int32_t match = 1;
    for (HtmlElementCollectionIterator child(children), end; child != end; ++child) {
        const TComInterface<IHTMLElement> candidate = *child;
        if (!candidate) continue;
        const std::wstring tag = candidate->tagName();
        if (tag.empty() || !platform::SameTextIgnoreCaseW(tag, step.TagName)) continue;
        // Only children with the tag are counted: for "td[2]" the first td has match 1 and is
        // passed over, the next has 2 and is taken. "td" and "td[0]" both take the first.
        if (step.Index == 0 || step.Index == match) {
            result = candidate;
            return true;
        }
        ++match;
    }
    return false;
}

bool FindElementByPath(const TComInterface<IHTMLElement>& start, std::wstring path,
                       TComInterface<IHTMLElement>& result) {
    XTokens steps;
    ParseElementPath(std::move(path), steps);
    TComInterface<IHTMLElement> current = start;
    for (const XToken& step : steps) {
        TComInterface<IHTMLElement> child;
        if (!FindChildElement(current, step, child)) return false;
        current = std::move(child);
    }
    // Assigned only after the last step, so a failed walk leaves the caller's element alone.
    result = current;
    return true;
}
