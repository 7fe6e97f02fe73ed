/*
 * Scripts only the media answer; page, configuration and thumbnail come from the fixture files.
 */
#include "tests/app/sites/YourFileHostSite.h"

namespace yourfilehosttest {

void ServeYourFileHostSite(FixtureWebServer& web, const std::string& media) {
    web.Script("media.yourfilehost.com", kMediaPath, FixtureAnswer::Text(media, 200, "video/x-flv"));
}

}  // namespace yourfilehosttest
