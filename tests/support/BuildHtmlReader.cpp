// Test programs, benchmarks and fuzz targets run from folders of the build that have no HtmlReader
// beside them: linked into one, this makes it use the build's. Nothing that ships links it.
#include "platform/html/HtmlReaderBuildFile.h"
#include "platform/html/HtmlReaderProcess.h"

namespace {

const bool kUsesTheBuildsReader = (platform::htmltree::SetFallbackHtmlReader(kBuildHtmlReaderFile), true);

}  // namespace
