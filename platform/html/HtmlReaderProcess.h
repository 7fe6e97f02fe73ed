#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/html/HtmlReaderLimits.h"
#include "platform/process/ChildProcess.h"

namespace platform::htmltree {

// What became of a page handed to HtmlReader.
enum class ReaderOutcome {
    Read,          // the answer holds the tree
    Unreadable,    // the page is beyond the reader's bounds or broke it
    ReaderFailed,  // no reader could be started, or it failed before it read the page
    Stopped,       // the calling thread was terminated, or StopHtmlParsing was called
};

struct ReaderRun {
    ReaderOutcome outcome = ReaderOutcome::Unreadable;
    std::string answer;               // the tree, when read
    std::string failure;              // why the reader failed, for the trace and the user
    std::optional<int> exitCode;      // the reader's, once it ran (ChildProcess::ExitCode)
    std::optional<ChildUsage> usage;  // what it took, once it ran
};

// The program file of HtmlReader: the one beside the running program, else the fallback (which
// only test programs, benchmarks and fuzz targets of the build set), else none (empty).
std::string HtmlReaderFile();
// The reader for a program with none beside it.
void SetFallbackHtmlReader(std::string file);

// Hands `page` to a new HtmlReader and reads its answer. Read only once the reader has ended with
// exit code 0 and an answer within the format's bound; ReaderFailed when it could not start, or
// ended as no page makes it end (HtmlTreeFormat.h's CannotLimit, a loader's 127, any code it does
// not give, a signal before it began on the page). The child is always killed and reaped before
// the return, and ends with the calling thread, or the program however it ends. Readers are at
// work in turns (ReaderTurnCount) and share the processors
// (RunningReaders); a reader's time limit counts from its start, its pauses and this program's own
// stops left out, and an answer already waiting when it runs out is read. The calling
// thread's stop (CurrentThreadStopToken: the thread was terminated) and StopHtmlParsing end a parse
// at once, waiting or running, and every later one after StopHtmlParsing.
ReaderRun RunHtmlReader(std::string_view page);

// The turns of this process's readers: ReaderTurnsFor the machine's memory (MachineMemoryBytes).
unsigned ReaderTurnCount();
// How many of them run at once: the processors this process may use (ProcessorCount).
unsigned ReaderProcessors();

// For tests: the time a reader may work on any page, instead of ReaderWallSeconds, for the readers
// started from now on; 0 restores it.
void SetReaderWallDeadlineForTesting(std::chrono::milliseconds deadline);

}  // namespace platform::htmltree
