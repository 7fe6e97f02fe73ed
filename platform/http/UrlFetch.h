#pragma once

#include <string>

#include "platform/http/HttpTransfer.h"

// A whole-body GET for the helpers that only need a page: the recorder's and lumicast's
// ReadUrl. Same client as every other request: the user's cookie store, the host overrides,
// redirects followed.
namespace platform {

struct UrlFetchResult {
    HttpOutcome outcome = HttpOutcome::Completed;
    int status = 0;         // of the last answer; 0 when none came
    std::string body;       // what arrived of the answer's body, whatever its status
    int error = 0;          // libcurl's error number, 0 when the transfer completed
    std::string errorText;  // empty when the transfer completed
};

// GETs `url` as written (a port in it is used) with `userAgent`; raises nothing for a failed
// transfer, the result tells.
UrlFetchResult FetchUrl(const std::string& url, const std::string& userAgent);

}  // namespace platform
