#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::htmltree {

// The program file of HtmlReader: beside the running program, else the one the build made (for
// test programs, benchmarks and fuzz targets, which run from other folders of the build).
std::string HtmlReaderFile();

// Hands `page` to a new HtmlReader and answers what it wrote, once it has ended with exit code 0;
// nullopt for anything else: it could not start, it was killed or refused the page, its answer
// grew over the format's bound, or it ran past a generous wall-clock deadline (its CPU limit is
// the real bound). The child is always killed and reaped before the answer. Answers nullopt at
// once after StopHtmlParsing (platform/html/HtmlDocument.h).
std::optional<std::string> ReadWithHtmlReader(std::string_view page);

}  // namespace platform::htmltree
