#pragma once

#include <gumbo.h>

namespace platform::gumbo {

// gumbo's options for a page's parse: no error list. Recorded errors copy the stack of open
// elements, which makes deep pages cost memory by the square of their depth; nobody reads them.
GumboOptions ParseOptions();

}  // namespace platform::gumbo
