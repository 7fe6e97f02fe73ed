/*
 * Turns page text into documents and finds elements in them by path, by tag and classes, or by id.
 * The tag, class and id searches share one depth-first walk, which a callback ends by answering
 * true: the collecting callback answers false and so sees the whole tree, while the first-match
 * callbacks stop at their element. The path search instead recurses through one level of children
 * for each piece of the path. Both ways of building a document use the same parser; one reports
 * failure by exceptions, the other by result codes.
 */
#include "app/foundation/HtmlElementHelpers.h"

#include <new>

#include "app/foundation/HtmlElementCollectionIterator.h"
#include "platform/html/HtmlDocument.h"
#include "platform/text/Encoding.h"
#include "platform/text/Replace.h"
#include "platform/text/Split.h"
#include "platform/text/WideText.h"
#include "platform/vcl/Exception.h"

namespace {

HtmlElementCollectionIterator ChildrenBegin(const TComInterface<IHTMLElement>& element) {
    return HtmlElementCollectionIterator(element->children());
}

// Visits the root's descendants depth first in document order until `visit` answers true. Pages
// can nest deeper than the stack allows, so the walk keeps its own stack.
template <class Visit>
bool VisitDescendants(const TComInterface<IHTMLElement>& root, Visit visit) {
    if (!root) return false;
    // The children of one element that are still to be visited. The stack holds one Level for each
    // element whose children are being walked, the innermost last.
    struct Level {
        HtmlElementCollectionIterator next;
        HtmlElementCollectionIterator end;
    };
    std::vector<Level> levels{{ChildrenBegin(root), {}}};
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.end) {
            levels.pop_back();
            continue;
        }
        // Copied, because the dereference returns a reference into the iterator, which moves when
        // the push below makes the stack grow.
        const TComInterface<IHTMLElement> child = *level.next;
        // Advanced before the push, which may leave `level` dangling. When the walk comes back to
        // this level, it goes on with the next sibling.
        ++level.next;
        if (!child) continue;
        if (visit(child)) return true;
        // Pushed only after the visit, so a parent comes before its children and these before its
        // next sibling: with B and C inside A, and D after A, the order is A, B, C, D.
        levels.push_back({ChildrenBegin(child), {}});
    }
    return false;
}

bool HasTagAndClasses(const TComInterface<IHTMLElement>& element, const std::wstring& tag,
                      const std::wstring& wantedClasses) {
    if (!tag.empty() && !SameTextTrimmed(element->tagName(), tag)) return false;
    return ClassListContains(element->className(), wantedClasses);
}

void CollectElementsByTagAndClass(const TComInterface<IHTMLElement>& root, const std::wstring& tag,
                                  const std::wstring& wantedClasses, HtmlElementList& elements) {
    // Answering false keeps the walk going after a match. Matches are appended, so the caller has
    // to empty the list.
    VisitDescendants(root, [&](const TComInterface<IHTMLElement>& element) {
        if (HasTagAndClasses(element, tag, wantedClasses)) elements.push_back(element);
        return false;
    });
}

// One level of the path search: the children of `element` named by piece `depth`.
void FindElements(const TComInterface<IHTMLElement>& element, const std::vector<std::wstring>& pieces,
                  std::size_t depth, HtmlElementList& elements) {
    for (HtmlElementCollectionIterator child = ChildrenBegin(element), end; child != end; ++child) {
        const TComInterface<IHTMLElement> candidate = *child;
        if (!candidate || !SameTextTrimmed(candidate->tagName(), pieces[depth])) continue;
        if (depth + 1 == pieces.size()) {
            elements.push_back(candidate);
        } else {
            // The recursion goes no deeper than the path has pieces, however deep the page nests.
            // For "div/p", depth 0 picks the root's div children and depth 1 adds the p children
            // of each.
            FindElements(candidate, pieces, depth + 1, elements);
        }
    }
}

}  // namespace

bool SameTextTrimmed(const std::wstring& a, const std::wstring& b) {
    return platform::SameTextIgnoreCaseW(platform::TrimWhiteSpaceW(a), platform::TrimWhiteSpaceW(b));
}

bool ClassListContains(const std::wstring& elementClasses, const std::wstring& wantedClasses) {
    const std::vector<std::wstring> classes = platform::SplitDroppingEmpty<wchar_t>(elementClasses, L' ');
    // Neither order nor repeated spaces matter: "a b" is contained in "b  c a", but not in "b c",
    // where the search for "a" fails.
    for (const std::wstring& wanted : platform::SplitDroppingEmpty<wchar_t>(wantedClasses, L' ')) {
        bool found = false;
        for (const std::wstring& present : classes) {
            if (SameTextTrimmed(present, wanted)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

bool FindElementsByPath(const TComInterface<IHTMLElement>& root, const std::wstring& path, HtmlElementList& elements) {
    if (!root) return false;
    elements.clear();
    const std::vector<std::wstring> pieces = platform::SplitDroppingEmpty<wchar_t>(path, L'/');
    // FindElements reads pieces[depth] unchecked, so it must not run without pieces. A path such
    // as "" or "//" has none and finds nothing.
    if (!pieces.empty()) FindElements(root, pieces, 0, elements);
    return !elements.empty();
}

bool FindElementsByTagAndClass(const TComInterface<IHTMLElement>& root, const std::wstring& tag,
                               const std::wstring& wantedClasses, HtmlElementList& elements) {
    elements.clear();
    // With an empty root the walk visits nothing, so the list stays empty and the answer is false.
    CollectElementsByTagAndClass(root, tag, wantedClasses, elements);
    return !elements.empty();
}

bool FindElementsByClass(const TComInterface<IHTMLElement>& root, const std::wstring& wantedClasses,
                         HtmlElementList& elements) {
    return FindElementsByTagAndClass(root, L"", wantedClasses, elements);
}

bool FindElementById(const TComInterface<IHTMLElement>& root, const std::wstring& id,
                     TComInterface<IHTMLElement>& element) {
    return VisitDescendants(root, [&](const TComInterface<IHTMLElement>& candidate) {
        const std::wstring candidateId = candidate->id();
        // An empty id is passed over first; otherwise a search for an empty or blank id would
        // match the first element that has none.
        if (candidateId.empty() || !SameTextTrimmed(candidateId, id)) return false;
        element = candidate;
        return true;
    });
}

bool FindElementByTagAndClass(const TComInterface<IHTMLElement>& root, const std::wstring& tag,
                              const std::wstring& wantedClasses, TComInterface<IHTMLElement>& element) {
    return VisitDescendants(root, [&](const TComInterface<IHTMLElement>& candidate) {
        // The tag is always compared here, so an empty one does not stand for any tag as it does
        // in HasTagAndClasses.
        if (!SameTextTrimmed(candidate->tagName(), tag) || !ClassListContains(candidate->className(), wantedClasses)) {
            return false;
        }
        element = candidate;
        return true;
    });
}

std::wstring GetElementAttribute(const TComInterface<IHTMLElement>& element, const std::wstring& name) {
    return element->getAttribute(name).value_or(std::wstring());
}

std::wstring GetElementClassName(const TComInterface<IHTMLElement>& element) { return element->className(); }

std::wstring GetElementInnerText(const TComInterface<IHTMLElement>& element) {
    return element ? element->innerText() : std::wstring();
}

TComInterface<IHTMLDocument2> ParseHtmlDocument(const std::string& utf8) {
    if (utf8.empty()) throw Exception("UnicodeText is empty.");
    // The parser stands for the document object here.
    const char* const noDocument = "Could not create IHTMLDocument instance.";
    platform::HtmlParseOutcome outcome = platform::HtmlParseOutcome::Read;
    TComInterface<IHTMLDocument2> document;
    try {
        document = platform::ParseHtml(utf8, &outcome);
    } catch (const std::bad_alloc&) {
        throw Exception(noDocument);
    }
    if (outcome == platform::HtmlParseOutcome::ReaderFailed) throw Exception(noDocument);
    return document;
}

HtmlDocumentResult CreateHtmlDocumentFromText(const std::wstring& text, TComInterface<IHTMLDocument2>* document) {
    return CreateHtmlDocumentFromText(platform::WideToUtf8(text), document);
}

HtmlDocumentResult CreateHtmlDocumentFromText(const std::string& utf8, TComInterface<IHTMLDocument2>* document) {
    if (document == nullptr) return HtmlDocumentResult::InvalidArgument;
    platform::HtmlParseOutcome outcome = platform::HtmlParseOutcome::Read;
    // Parsed into a local reference, so the caller's document is not touched until each failure
    // below has been ruled out.
    TComInterface<IHTMLDocument2> parsed;
    try {
        parsed = platform::ParseHtml(utf8, &outcome);
    } catch (const std::bad_alloc&) {
        return HtmlDocumentResult::OutOfMemory;
    }
    // Tested before the empty document, so that a parser that could not work is not reported as an
    // unreadable page.
    if (outcome == platform::HtmlParseOutcome::ReaderFailed) return HtmlDocumentResult::ReaderFailed;
    if (!parsed) return HtmlDocumentResult::Unreadable;
    *document = std::move(parsed);
    return HtmlDocumentResult::Success;
}

void DecodeHtmlEntities(std::string& text) {
    // Text uncovered here is decoded by the later passes but not by this one again: "&amp;amp;lt;"
    // becomes "&amp;lt;" and stays so.
    platform::ReplaceAll<char>(text, "&amp;", "&");
    platform::ReplaceAll<char>(text, "&lt;", "<");
    platform::ReplaceAll<char>(text, "&gt;", ">");
    platform::ReplaceAll<char>(text, "&quot;", "\"");
}
