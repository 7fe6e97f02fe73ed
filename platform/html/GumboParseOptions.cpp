/*
 * Hands out a copy of gumbo's defaults with error recording turned off.
 */
#include "platform/html/GumboParseOptions.h"

namespace platform::gumbo {

GumboOptions ParseOptions() {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    return options;
}

}  // namespace platform::gumbo
