#pragma once

#include <string>

#include "platform/http/HttpTransfer.h"

// Whole-answer requests for the helpers that only need the answer in one piece: the recorder's
// and lumicast's ReadUrl, lumicast's gateway call and its viewer look-up. Same client as every
// other request: the user's cookie store, the host overrides.
namespace platform {

struct UrlFetchResult {
    HttpOutcome outcome = HttpOutcome::Completed;
    int status = 0;         // of the last answer; 0 when none came
    std::string location;   // its Location header; empty when it has none
    std::string body;       // what arrived of the answer's body, whatever its status
    int error = 0;          // libcurl's error number, 0 when the transfer completed
    std::string errorText;  // empty when the transfer completed
    bool tooLarge = false;  // the body passed kMaxAnswerInMemory (AnswerLimit.h): it failed, emptied
};

// GETs `url` as written (a port in it is used) with `userAgent`, redirects followed; raises
// nothing for a failed transfer, the result tells. A body beyond kMaxAnswerInMemory fails the
// transfer (kAnswerTooLargeText).
UrlFetchResult FetchUrl(const std::string& url, const std::string& userAgent);

// The same for any request.
UrlFetchResult FetchUrl(const HttpRequestOptions& options);

}  // namespace platform
