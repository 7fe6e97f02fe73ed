/*
 * Fetches a version text from the update host on a worker thread and compares it with the
 * program's own file version. Execute runs request, status check and comparison in that order and
 * stops quietly at the first that fails. Only then does it store NewestVersion, which
 * ShowUpdateAvailable reads on the main thread.
 */
#include "app/ui/ThreadUpdateCheck.h"

#include <string>
#include <vector>

#include "app/foundation/Utility.h"
#include "app/ui/FormUpdateAvailable.h"
#include "common/SiteHosts.h"
#include "platform/gui/Form.h"
#include "platform/text/Number.h"
#include "platform/text/Split.h"
#include "platform/vcl/SysUtils.h"

namespace {

constexpr const char* kUpdatePath = "/orbitclip3/update/update.txt";

std::vector<std::string> VersionParts(const AnsiString& version) {
    return platform::SplitDroppingEmpty(std::string_view(version), '.');
}

// Decimal digits with an optional sign; anything else counts 0.
int PartNumber(const std::string& part) { return platform::ParseNumber<int>(part).value_or(0); }

}  // namespace

TUpdateCheckThread::TUpdateCheckThread(QWidget*) : TThread(true) {}

void TUpdateCheckThread::Execute() {
    try {
        http_.Get(AnsiString(std::string("http://") + sitehosts::kUpdateHost + kUpdatePath));
    } catch (const Exception&) {
        return;
    }
    // The body of an error answer is an error page, not a version.
    if (http_.GetStatusCode() >= 400) return;
    const AnsiString newest(Trim(http_.GetResponseText()));
    // A cancelled request leaves no text; a thread ended meanwhile shows nothing either.
    if (Terminated() || !IsNewerVersion(newest)) return;
    NewestVersion = newest;
    Synchronize([this] { ShowUpdateAvailable(); });
}

bool TUpdateCheckThread::IsNewerVersion(const AnsiString& newest) {
    const AnsiString current = GetModuleFileVersion();
    // Without a version of its own the program has nothing to compare, so nothing is offered.
    if (current.empty()) return false;
    const std::vector<std::string> currentParts = VersionParts(current);
    const std::vector<std::string> newestParts = VersionParts(newest);
    // The first differing part decides: 3.1.2 against 3.2 stops at 1 < 2 and is newer, while 3.10
    // against 3.9 is not.
    for (std::size_t i = 0; i < currentParts.size() && i < newestParts.size(); ++i) {
        const int running = PartNumber(currentParts[i]);
        const int offered = PartNumber(newestParts[i]);
        if (running != offered) return running < offered;
    }
    return false;
}

void TUpdateCheckThread::Cancel() {
    // Set before the request is stopped, so that Execute finds Terminated() true once Get returns.
    Terminate();
    // Stop, not Cancel: it also holds when the request has not opened yet.
    http_.Stop();
}

void TUpdateCheckThread::ShowUpdateAvailable() {
    const FormPtr<TUpdateAvailableForm> form(new TUpdateAvailableForm(nullptr, NewestVersion));
    form->ShowModal();
}
