#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// The deepest tree a page may build: the levels a browser keeps. The parser frees its tree by
// recursion and takes time by the square of the depth, so a deeper page is not handed to it.
inline constexpr std::size_t kMaxHtmlNesting = 512;

// Whether parsing the page could build elements more than `limit` levels deep (the html and body
// elements count). One pass over the text that follows the parser's rules for closing elements
// closely enough never to count less than the parser nests; where it cannot tell, it counts more.
bool HtmlNestsDeeperThan(std::string_view utf8, std::size_t limit);

}  // namespace platform
