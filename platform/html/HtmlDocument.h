#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/html/HtmlInterfaces.h"

namespace platform {

// The deepest tree a document holds: the levels a browser keeps (the html and body elements
// count). Elements a page nests deeper go beside the element at the last level, as browsers put
// them, and the page's text stays in document order (platform/html/HtmlTreeWriter.h).
inline constexpr std::size_t kMaxHtmlNesting = 512;

// What became of a parse, besides its document.
enum class HtmlParseOutcome {
    Read,
    // Beyond the parser's bounds of time, memory or size (platform/html/HtmlReaderLimits.h and
    // HtmlTreeFormat.h), or it broke the parser.
    Unreadable,
    // The parser program (HtmlReader) could not be started or failed before it read the page: no
    // page can be read until that is mended.
    ReaderFailed,
    // The calling thread was terminated (TThread::Terminate), or StopHtmlParsing was called.
    Stopped,
};

// Parses page text as a browser would, into a document that nothing changes afterwards. The text
// is UTF-8 whatever the page declares (invalid bytes read as U+FFFD). No script runs and nothing
// is fetched. The parse runs in a child program (HtmlReader) with bounds on its time and memory,
// in turns that the machine's memory bounds, sharing the processors with the other parses: the
// readers that have taken the least CPU time run, so a page waits for each other one at most until
// that has taken as much as the page needs, and readers that have worked longer than a page of a
// real site's size needs give way to the others (platform/html/RunningReaders.h); the answer is
// empty unless the outcome is Read.
TComInterface<IHTMLDocument2> ParseHtml(std::string_view utf8, HtmlParseOutcome* outcome = nullptr);

// Kills every parse under way or waiting and makes every later one answer empty; for the
// program's end, so that no thread waits for a parse then.
void StopHtmlParsing();

// `handler` is told, once, of the next parse whose reader could not work (ReaderFailed), with the
// reason, on the parsing thread. Every such parse is traced (platform/debug/DebugTrace.h).
void SetHtmlReaderFailureHandler(std::function<void(const std::string& reason)> handler);

namespace htmltree {
class Tree;
// The document of a decoded answer.
TComInterface<IHTMLDocument2> MakeDocument(std::unique_ptr<const Tree> tree);
}  // namespace htmltree

}  // namespace platform
