#pragma once

#include <string>
#include <vector>

class FixtureWebServer;

// What every test of the engine program shares, set up before its first test and kept to its
// end, because the engine reads its flags and its proxy once per process:
// - one fixture web server (tests/support/FixtureWebServer.h), which the engine reaches as its
//   proxy ("--proxy-server=http://127.0.0.1:<port>", with "--disable-gpu" for the offscreen
//   platform and "--disable-background-networking"), so that pages of any host come from it;
// - host overrides that send THttp's every host to the same server: no test resolves a name;
// - the trace file (ORBITCLIP3_TRACE_FILE), set before the engine's threads start;
// - the owner of the program's browser profile (app/ui/browser/BrowserProfile.h);
// - a recording "xdg-open" first in PATH, which appends its arguments, each followed by "|", and a
//   line break to the file TestOpenerLog names;
// - a host-override file (ORBITCLIP3_HOST_OVERRIDES_FILE, empty) for the routes of single tests
//   (TestRouteScope);
// - empty system configuration and data folders (XDG_CONFIG_DIRS, XDG_DATA_DIRS), so that only
//   what a test writes into the program's own folders names a default browser;
// - the program's sites, for the page analyses.
// Variables are set only here: the engine's threads read the environment while tests run.
FixtureWebServer& TestWeb();
std::string TestTraceFile();
std::string TestOpenerLog();

// For its lifetime the "xdg-open" of PATH fails as where the desktop has no program for the file
// (tests/support/FailingOpener.h), and records nothing.
class FailingOpenerScope {
public:
    FailingOpenerScope();
    ~FailingOpenerScope();
    FailingOpenerScope(const FailingOpenerScope&) = delete;
    FailingOpenerScope& operator=(const FailingOpenerScope&) = delete;
};

// Routes written into the environment's host-override file for the scope ("host:port=address:
// port", see platform/net/HostOverrides.h); a host and port they name goes there instead of where
// the environment's routes send it. One scope at a time.
class TestRouteScope {
public:
    explicit TestRouteScope(const std::vector<std::string>& entries);
    ~TestRouteScope();
    TestRouteScope(const TestRouteScope&) = delete;
    TestRouteScope& operator=(const TestRouteScope&) = delete;
};
