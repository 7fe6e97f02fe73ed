#pragma once

#include <sys/types.h>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/thread/Thread.h"
#include "tests/support/ScratchFolder.h"

// The wall-clock time a reader may work, for the readers started within the scope.
class ReaderDeadline {
public:
    explicit ReaderDeadline(std::chrono::milliseconds deadline) {
        platform::htmltree::SetReaderWallDeadlineForTesting(deadline);
    }
    ~ReaderDeadline() { platform::htmltree::SetReaderWallDeadlineForTesting(std::chrono::milliseconds(0)); }
    ReaderDeadline(const ReaderDeadline&) = delete;
    ReaderDeadline& operator=(const ReaderDeadline&) = delete;
};

// A thread whose body parses `page`, as the program's workers do.
class ParsingThread : public TThread {
public:
    explicit ParsingThread(std::string page) : TThread(false), page_(std::move(page)) {}
    std::atomic<bool> done{false};
    platform::HtmlParseOutcome outcome = platform::HtmlParseOutcome::Read;
    std::chrono::steady_clock::time_point end;

protected:
    void Execute() override;

private:
    const std::string page_;
};

// Makes a stand-in the reader of this process for the scope, and the build's again after.
class StandInReader {
public:
    StandInReader();
    ~StandInReader();
    StandInReader(const StandInReader&) = delete;
    StandInReader& operator=(const StandInReader&) = delete;

    // A shell script of these lines, executable unless told otherwise.
    void Script(const std::string& lines, bool executable = true);
    // A script that holds a page whose first line is `<!--hold-->` without end and without CPU,
    // and hands any other page to the build's reader after `otherLines`.
    void HoldingScript(const std::string& otherLines = "");
    // How many of its readers hold a page now.
    std::size_t Holding() const;
    // A script that holds the page it is given, without CPU, until OpenGate, and then has the
    // build's reader read it in the same process.
    void GatedScript();
    // The process id of the reader at the gate, once it is there; 0 when none came within `patience`.
    pid_t AtTheGate(std::chrono::milliseconds patience) const;
    void OpenGate() const;
    // Opens the gate should a reader wait there, long since at it; false, and at once, when none
    // does (its parse gave up and killed it).
    bool OpenGateIfWaiting() const;
    // The build's reader for the pages that come from now on, as after the scope.
    void UseBuildReader() const;
    // The build's reader cut to its first `keptBytes`, as a damaged installation leaves it (run
    // with no core file).
    void Damaged(std::size_t keptBytes);
    void Missing();
    const std::string& BuildReader() const { return build_; }

private:
    const std::string build_;
    ScratchFolder folder_;
};

// A page that a HoldingScript holds.
std::string HeldPage();
