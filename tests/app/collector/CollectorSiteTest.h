#pragma once

#include <gtest/gtest.h>

#include "tests/app/collector/CollectorProbe.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"

// The fixture web server as every site, without the cookies of earlier tests, and a probe for
// the collector under test.
class CollectorSiteTest : public ::testing::Test {
protected:
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    CollectorProbe probe;
};
