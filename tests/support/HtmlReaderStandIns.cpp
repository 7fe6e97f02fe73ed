/*
 * Puts shell scripts in place of the HTML reader program, so that tests can hold, delay, damage or
 * lose a reader. The constructor keeps the path of the reader in use, the setup methods point the
 * fallback reader at something in a scratch folder, and the destructor points it back. Running
 * scripts and the test meet in that folder, through files that carry process ids and a fifo that
 * blocks a gated reader. GatedScript has to run before the gate is waited for or opened.
 */
#include "tests/support/HtmlReaderStandIns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/html/HtmlReaderProcess.h"
#include "tests/support/AdoptedProcesses.h"
#include "tests/support/WaitUntil.h"

void ParsingThread::Execute() {
    platform::ParseHtml(page_, &outcome);
    end = std::chrono::steady_clock::now();
    // Set last: a thread that sees `done` true may then read `outcome` and `end`, which are plain
    // fields.
    done = true;
}

StandInReader::StandInReader() : build_(platform::htmltree::HtmlReaderFile()) {}

StandInReader::~StandInReader() { platform::htmltree::SetFallbackHtmlReader(build_); }

void StandInReader::Script(const std::string& lines, bool executable) {
    const std::string file = folder_ / "reader";
    WriteTextFile(file, "#!/bin/sh\n" + lines + "\n");
    chmod(file.c_str(), executable ? 0700 : 0600);
    platform::htmltree::SetFallbackHtmlReader(file);
}

void StandInReader::HoldingScript(const std::string& otherLines) {
    // The shell's id `$$` outlives `exec`, so the file held-<id> names the sleeping process
    // itself. For any other page, `read` has already taken the first line from the input, so
    // printf puts it back ahead of the rest that cat passes on.
    Script(
        "IFS= read -r first\n"
        "if [ \"$first\" = '<!--hold-->' ]; then touch '" +
        (folder_ / "held-") + "'$$; exec sleep 1000; fi\n" + otherLines +
        "\n{ printf '%s\\n' \"$first\"; exec cat; } | '" + build_ + "'");
}

void StandInReader::Damaged(std::size_t keptBytes) {
    const std::string cut = folder_ / "damaged";
    std::filesystem::copy_file(build_, cut, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, keptBytes);
    Script("ulimit -c 0\nexec '" + cut + "'");
}

std::size_t StandInReader::Holding() const {
    std::size_t holding = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        const std::string name = entry.path().filename();
        if (!name.starts_with("held-")) continue;
        // The id follows the five characters of "held-", so "held-1234" gives 1234. The file
        // outlives its process, so the process state decides whether it counts.
        const auto facts = ReadProcessFacts(std::stoi(name.substr(5)));
        if (facts && facts->state != 'Z') ++holding;
    }
    return holding;
}

void StandInReader::GatedScript() {
    const std::string gate = folder_ / "gate";
    // The fifo has to exist before a script can run, since the shell's `<` would fail on a missing
    // file. The last `exec` keeps the process id, so the id told at the gate is also that of the
    // build's reader afterwards.
    mkfifo(gate.c_str(), 0600);
    // The id appears whole, so that it is read once it is there.
    Script("echo $$ >'" + (folder_ / "at-gate.tmp") + "' && mv '" + (folder_ / "at-gate.tmp") + "' '" +
           (folder_ / "at-gate") + "'\nread -r _ <'" + gate + "'\nexec '" + build_ + "'");
}

pid_t StandInReader::AtTheGate(std::chrono::milliseconds patience) const {
    const std::string file = folder_ / "at-gate";
    if (!WaitUntil([&] { return std::filesystem::exists(file); }, patience)) return 0;
    pid_t pid = 0;
    std::ifstream(file) >> pid;
    return pid;
}

void StandInReader::OpenGate() const {
    // The open waits for the reader to be at the gate, which it is right after it told its id.
    std::ofstream(folder_ / "gate") << "open\n";
}

bool StandInReader::OpenGateIfWaiting() const {
    // A reader waiting in its open of the gate counts as one, so this open finds it; with none it
    // fails at once.
    const int gate = open((folder_ / "gate").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (gate < 0) return false;
    const bool opened = write(gate, "open\n", 5) == 5;
    close(gate);
    return opened;
}

void StandInReader::UseBuildReader() const { platform::htmltree::SetFallbackHtmlReader(build_); }

void StandInReader::Missing() { platform::htmltree::SetFallbackHtmlReader(folder_ / "no-such-reader"); }

std::string HeldPage() { return "<!--hold-->\n<p>held</p>"; }
