/*
 * Builds synthetic HTML pages of a requested size, each shaped like a kind of real page.
 * RealPageShapes cuts one sample entry out of each of two fixtures when it is called, so a missing
 * marker throws there and not while a page is being made. Each shape it returns holds a function
 * that passes a head, a repeated piece and a tail to Filled.
 */
#include "bench/RealPageShapes.h"

#include <cstddef>
#include <stdexcept>

#include "tests/support/Fixtures.h"

namespace {

// The text of `file` from `begin` up to (not including) `end`.
std::string Between(const std::string& file, const std::string& begin, const std::string& end) {
    const std::string text = ReadFixture(file);
    const std::size_t from = text.find(begin);
    // The search starts one past `from` because `end` may be a prefix of `begin`, as with the
    // YouTube markers; from `from` itself it would match at once and give an empty entry.
    const std::size_t to = text.find(end, from + 1);
    if (from == std::string::npos || to == std::string::npos) throw std::runtime_error("fixture changed: " + file);
    return text.substr(from, to - from);
}

// `head`, then `piece(i)` until the page holds `bytes`, then `tail`.
std::string Filled(const std::string& head, const std::function<std::string(std::size_t)>& piece, std::size_t bytes,
                   const std::string& tail) {
    std::string page = head;
    // Pieces are never cut, so the page can pass `bytes` by less than one piece: the timetable at
    // 50 bytes has 23 of head and 8 of tail, and two 10-byte cells make 51. An empty piece would
    // loop forever.
    for (std::size_t i = 0; page.size() + tail.size() < bytes; ++i) page += piece(i);
    return page + tail;
}

}  // namespace

std::vector<RealPageShape> RealPageShapes() {
    const std::string youtube =
        Between("collector/youtube/results-1.html", "<div class=\"result-item yt-uix", "<div class=\"result-item ");
    // The entry ends at the first div that begins a line; indented ones inside it don't match.
    const std::string nico = Between("collector/nico/results-col1.html", "<div class=\"thumb_col_1\">", "\n<div");
    const std::string head = "<!DOCTYPE html><html><head><title>results</title></head><body><div id=\"content\">";
    const std::string tail = "</div></body></html>";
    // The outer lambdas copy the strings, as they run after this function has returned; the inner
    // ones may refer to them, as Filled finishes first.
    return {
        {"YouTube search results",
         [=](std::size_t b) {
             return Filled(
                 head, [&](std::size_t) { return youtube; }, b, tail);
         }},
        {"niconico search results",
         [=](std::size_t b) {
             return Filled(
                 head, [&](std::size_t) { return nico; }, b, tail);
         }},
        {"watch page: script, then entries",
         [=](std::size_t b) {
             // The script's size doesn't depend on `b`: below about 400 KiB the page has no
             // entries and is longer than asked.
             std::string script = "<!DOCTYPE html><html><head><title>watch</title><script>var data = {";
             while (script.size() < 400 * 1024) script += "\"key\": \"value with some text\", ";
             return Filled(
                 script + "};</script></head><body><div id=content>",
                 [](std::size_t i) {
                     const std::string id = std::to_string(i);
                     return "<div class=\"entry\"><a href=\"/watch?v=" + id + "\" title=\"video " + id +
                            "\"><img src=\"/vi/" + id + "/default.jpg\" alt=\"\"></a><span class=\"title\">Video " +
                            id + " &amp; more</span></div>\n";
                 },
                 b, tail);
         }},
        {"timetable: flat short cells",
         [](std::size_t b) {
             return Filled(
                 "<html><body><table><tr>", [](std::size_t) { return "<td>1</td>"; }, b, "</table>");
         }},
        {"paragraphs of text",
         [](std::size_t b) {
             return Filled(
                 "<body>", [](std::size_t) { return "<p>a paragraph of text as long as a page has them</p>\n"; }, b,
                 "");
         }},
    };
}
