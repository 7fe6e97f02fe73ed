#pragma once

#include <string>

namespace lumicast {

// The look-ups at the Lumicast service that liblumicast and the recorder's live client share.
class LumicastApi {
public:
    // Where the service's web host sends a HEAD request for its viewer ("/flash/viewer.rsl.swf"),
    // redirects not followed: the answer's Location header. Empty when the request fails, the
    // answer has none, or it is too long for the 2084-byte buffer the value is read into.
    static std::string GetViewerSwfUrl();
};

}  // namespace lumicast
