#pragma once

#include <string>
#include <string_view>

// Address arithmetic of the HTTP layer.
namespace platform {

// `reference` (a Location value, a link) made absolute against the absolute URL `base` by the
// rules of RFC 3986, section 5.2: dot segments removed, the base's query kept for an empty
// path. An absolute reference comes back with its dot segments removed; empty when `base` has
// no scheme.
std::string ResolveUrlReference(std::string_view base, std::string_view reference);

// The URL as it can stand on a request line: the fragment dropped (it is never sent), an empty
// path made "/", and the bytes a request line cannot carry (controls, space, non-ASCII)
// percent-encoded. Everything else is sent as written.
std::string RequestUrl(std::string_view url);

// The scheme of an absolute URL in lower case; empty when it has none.
std::string UrlScheme(std::string_view url);

}  // namespace platform
