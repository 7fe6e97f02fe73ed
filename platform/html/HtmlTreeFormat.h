#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The tree that HtmlReader writes for the program that started it, in document order. All numbers
// are little-endian. The reader writes the magic as soon as it has set its limits, before it reads
// the page; the tree follows once the page is parsed.
//
//   answer    = magic node* end
//   magic     = "OCH1"
//   node      = kind:u8 depth:u16 (element | text)
//   element   = namespace:u8 tag:u16 name:string count:u32 attribute*count    (kind Element, Template)
//   attribute = namespace:u8 name:string value:string
//   text      = text:string                                                   (the other kinds)
//   string    = length:u32 byte*length
//   end       = 0:u8 nodes:u32
//
// The document is depth 0, the html element depth 1; a node is at most one level deeper than the
// node before it, and only elements have children. Tags are gumbo's GumboTag values, names as a
// serialiser writes them (lower case, SVG's mixed-case names restored).
namespace platform::htmltree {

inline constexpr std::string_view kMagic = "OCH1";

enum class NodeKind : std::uint8_t { End = 0, Element, Template, Text, Whitespace, CData, Comment };
inline constexpr std::uint8_t kLastNodeKind = static_cast<std::uint8_t>(NodeKind::Comment);

enum class ElementNamespace : std::uint8_t { Html, Svg, MathMl };
inline constexpr std::uint8_t kLastElementNamespace = static_cast<std::uint8_t>(ElementNamespace::MathMl);

enum class AttributeNamespace : std::uint8_t { None, XLink, Xml, XmlNs };
inline constexpr std::uint8_t kLastAttributeNamespace = static_cast<std::uint8_t>(AttributeNamespace::XmlNs);

// A tree larger than any of these is refused, which keeps the document the program builds from it
// (about 130 bytes an element, 40 a text and 40 an attribute besides the answer's bytes) below
// about 200 MiB, while a flat 4 MiB page of short elements (700 000 nodes) is read.
inline constexpr std::size_t kMaxNodes = 1'000'000;
inline constexpr std::size_t kMaxAttributes = 1'000'000;
inline constexpr std::size_t kMaxAnswerBytes = 32 * 1024 * 1024;

// HtmlReader's exit codes besides 0 (the tree is written). CannotLimit: it could not set its own
// limits and read nothing.
enum class ReaderExit : int { Unreadable = 2, TooLarge = 3, CannotLimit = 4 };

}  // namespace platform::htmltree
