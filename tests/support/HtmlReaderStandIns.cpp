#include "tests/support/HtmlReaderStandIns.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/html/HtmlReaderProcess.h"
#include "tests/support/AdoptedProcesses.h"

void ParsingThread::Execute() {
    platform::ParseHtml(page_, &outcome);
    end = std::chrono::steady_clock::now();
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
        const auto facts = ReadProcessFacts(std::stoi(name.substr(5)));
        if (facts && facts->state != 'Z') ++holding;
    }
    return holding;
}

void StandInReader::Missing() { platform::htmltree::SetFallbackHtmlReader(folder_ / "no-such-reader"); }

std::string HeldPage() { return "<!--hold-->\n<p>held</p>"; }
