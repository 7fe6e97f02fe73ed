// Writes the seeds of the decoder's fuzz target that reach its node and attribute caps, into the
// folder it is given: each cap's answer at the cap (read) and one node or attribute past it
// (refused). They take 7 and 9 MB each, so the build makes them instead of the repository.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/html/HtmlTreeFormat.h"
#include "tests/support/HtmlTreeAnswerBytes.h"

namespace {

using platform::htmltree::kMaxAttributes;
using platform::htmltree::kMaxNodes;

// A small page followed by empty comments, as gumbo puts those after the html element, up to
// `nodes` nodes in all. Outside every element, only the document's text and markup walk them.
std::string NodesAnswer(std::uint32_t nodes) {
    std::string bytes = ElementNodeBytes(1, GUMBO_TAG_HTML, "html") + ElementNodeBytes(2, GUMBO_TAG_HEAD, "head") +
                        ElementNodeBytes(3, GUMBO_TAG_TITLE, "title") + TextNodeBytes(4, "nodes") +
                        ElementNodeBytes(2, GUMBO_TAG_BODY, "body") + ElementNodeBytes(3, GUMBO_TAG_P, "p") +
                        TextNodeBytes(4, "text");
    const std::string comment = TextNodeBytes(1, {}, platform::htmltree::NodeKind::Comment);
    bytes.reserve(bytes.size() + nodes * comment.size());
    for (std::uint32_t count = 7; count < nodes; ++count) bytes += comment;
    return AnswerBytes(bytes, nodes);
}

// A page with `attributes` attributes in all: two on the paragraph, the rest on the html element
// ("lang", then empty ones), which no element's markup but the document's holds.
std::string AttributesAnswer(std::uint32_t attributes) {
    const std::uint32_t onHtml = attributes - 2;
    std::string bytes = ElementNodeBytes(1, GUMBO_TAG_HTML, "html", onHtml) + AttributeBytes("lang", "ja");
    const std::string empty = AttributeBytes();
    bytes.reserve(bytes.size() + onHtml * empty.size() + 64);
    for (std::uint32_t i = 1; i < onHtml; ++i) bytes += empty;
    bytes += ElementNodeBytes(2, GUMBO_TAG_HEAD, "head") + ElementNodeBytes(2, GUMBO_TAG_BODY, "body") +
             ElementNodeBytes(3, GUMBO_TAG_P, "p", 2) + AttributeBytes("class", "x") + AttributeBytes("id", "y") +
             TextNodeBytes(4, "attributes");
    return AnswerBytes(bytes, 5);
}

bool Write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto nodes = static_cast<std::uint32_t>(kMaxNodes);
    const auto attributes = static_cast<std::uint32_t>(kMaxAttributes);
    const bool written = Write(folder / "nodes-at-cap", NodesAnswer(nodes)) &&
                         Write(folder / "nodes-past-cap", NodesAnswer(nodes + 1)) &&
                         Write(folder / "attributes-at-cap", AttributesAnswer(attributes)) &&
                         Write(folder / "attributes-past-cap", AttributesAnswer(attributes + 1));
    if (!written) {
        std::fprintf(stderr, "cannot write the seeds into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
