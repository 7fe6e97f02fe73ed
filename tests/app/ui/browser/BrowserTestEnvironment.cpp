/*
 * Builds the surroundings the browser tests run in: a local web server, the engine's profile, an
 * xdg-open that only logs, scratch folders in place of the system's, and a route file. A global
 * test environment makes them once before the first test, and the free functions read from it, so
 * TestWeb() is valid only between SetUp and TearDown. The two scope classes change the opener or
 * the routes and put the usual state back when they end.
 */
#include "tests/app/ui/browser/BrowserTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/sites/SiteRegistrations.h"
#include "app/ui/browser/BrowserProfile.h"
#include "platform/debug/DebugTrace.h"
#include "platform/net/HostOverrides.h"
#include "tests/support/FailingOpener.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace {

class BrowserTestEnvironment : public testing::Environment {
public:
    // The order matters: the server comes before the routes and flags that are made from it, and
    // the variables are set before the profile, because the engine reads its Chromium flags when
    // it starts.
    void SetUp() override {
        bin = std::make_unique<ScratchFolder>();
        openerLog = *bin / "opened";
        WriteRecordingOpener();
        // The scratch folder comes first in PATH, so its xdg-open is found before an installed
        // one.
        path = std::make_unique<ScopedEnv>("PATH", bin->path() + ":" + std::getenv("PATH"));
        web = std::make_unique<FixtureWebServer>();
        routes = std::make_unique<HostOverrideScope>(web->Routes());
        // Through the proxy, requests for made-up hosts such as page-cookie.example.test go to the
        // fixture server without a name lookup.
        flags = std::make_unique<ScopedEnv>(
            "QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-gpu --disable-background-networking --proxy-server=http://127.0.0.1:" +
                std::to_string(web->HttpPort()));
        traceFile = (std::filesystem::temp_directory_path() / "browser-ui-trace.txt").string();
        trace = std::make_unique<ScopedEnv>(platform::kTraceFileVariable, traceFile);
        folders = std::make_unique<ScratchFolder>();
        routeFile = *folders / "host-overrides";
        WriteTextFile(routeFile, "");
        routeFileVariable = std::make_unique<ScopedEnv>(platform::kHostOverridesFileVariable, routeFile);
        std::filesystem::create_directories(*folders / "xdg-config");
        std::filesystem::create_directories(*folders / "xdg-data");
        // Empty folders here and for XDG_DATA_DIRS keep the machine's own desktop entries and
        // default programs out of the tests.
        configFolders = std::make_unique<ScopedEnv>("XDG_CONFIG_DIRS", *folders / "xdg-config");
        dataFolders = std::make_unique<ScopedEnv>("XDG_DATA_DIRS", *folders / "xdg-data");
        profile = std::make_unique<TBrowserProfile>();
        sites = std::make_unique<TSiteRegistrations>();
    }

    // Each argument is ended by a bar, so opening "a" logs the line "a|". FailingOpenerScope calls
    // this again to put the script back.
    void WriteRecordingOpener() const {
        // The line in one write: a test that sees the log may read it whole.
        WriteTextFile(*bin / "xdg-open",
                      "#!/bin/sh\nline=$(printf '%s|' \"$@\")\nprintf '%s\\n' \"$line\" >> \"" + openerLog + "\"\n");
        std::filesystem::permissions(*bin / "xdg-open", std::filesystem::perms::owner_all);
    }

    // The variables stay to the process's end, which ends the engine's threads.
    // The sites go here: their registrations are static and gone by the time the environment is.
    void TearDown() override {
        sites.reset();
        profile.reset();
        web.reset();
    }

    std::unique_ptr<ScratchFolder> folders;  // the route file and the system's folders
    std::string routeFile;
    std::unique_ptr<FixtureWebServer> web;
    std::unique_ptr<HostOverrideScope> routes;
    std::unique_ptr<ScopedEnv> flags;
    std::unique_ptr<ScopedEnv> trace;
    std::string traceFile;
    std::unique_ptr<ScopedEnv> routeFileVariable;
    std::unique_ptr<ScopedEnv> configFolders;
    std::unique_ptr<ScopedEnv> dataFolders;
    std::unique_ptr<TBrowserProfile> profile;
    std::unique_ptr<ScratchFolder> bin;
    std::string openerLog;
    std::unique_ptr<ScopedEnv> path;
    std::unique_ptr<TSiteRegistrations> sites;
};

// Registered during static initialization, before the tests run. GoogleTest owns the object and
// deletes it, so this pointer must not be deleted.
BrowserTestEnvironment* const environment =
    static_cast<BrowserTestEnvironment*>(testing::AddGlobalTestEnvironment(new BrowserTestEnvironment));

}  // namespace

FixtureWebServer& TestWeb() { return *environment->web; }

std::string TestTraceFile() { return environment->traceFile; }

std::string TestOpenerLog() { return environment->openerLog; }

FailingOpenerScope::FailingOpenerScope() { WriteFailingOpener(*environment->bin / "xdg-open"); }

// Restores the recording script whatever was there before, so these scopes do not nest.
FailingOpenerScope::~FailingOpenerScope() { environment->WriteRecordingOpener(); }

namespace {

// Replaced whole, so that a worker reading the file meanwhile sees the old routes or the new ones.
void WriteRoutes(const std::string& text) {
    // Kept in the same folder as the route file, since a rename replaces a file in one step only
    // within one file system.
    const std::string next = environment->routeFile + ".next";
    WriteTextFile(next, text);
    std::filesystem::rename(next, environment->routeFile);
}

}  // namespace

// The entries replace the file's whole content, one to a line, so an inner scope hides the routes
// of an outer one.
TestRouteScope::TestRouteScope(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) text += entry + "\n";
    WriteRoutes(text);
}

// Empties the file instead of bringing back earlier entries, so an outer scope's routes are gone
// too.
TestRouteScope::~TestRouteScope() { WriteRoutes(""); }
