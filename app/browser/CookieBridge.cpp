/*
 * Compares three views of the same cookies: the file's, the browser's as recorded in held_, and
 * the reports still due for the bridge's own changes. SyncHost computes the changes and at once
 * updates held_ and the expected reports as if they were made, so the caller has to carry them
 * out, deletions first. BrowserAdded and BrowserRemoved use up a matching expected report and
 * otherwise pass the change on to the file. Lines are compared after AsLine has rewritten them, so
 * that a different spelling of the same cookie does not count as a change.
 */
#include "app/browser/CookieBridge.h"

#include <ctime>
#include <optional>

#include "platform/debug/DebugTrace.h"
#include "platform/http/CookieMatch.h"
#include "platform/http/CookieStore.h"

namespace {

// The cookie as the file would hold it; nullopt for one that no line can hold.
std::optional<platform::CookieLine> AsLine(const TBrowserCookie& cookie) {
    const auto line = CookieFileLine(cookie);
    return line ? platform::ParseCookieLine(*line) : std::nullopt;
}

// The file's line of this version of the cookie, as the file writes it; nullopt when the file
// holds another version or none.
std::optional<std::string> StoredLine(const platform::CookieLine& cookie) {
    for (const auto& stored : platform::LoadCookies(cookie.domain)) {
        if (stored.Key() != cookie.Key()) continue;
        const auto same = AsLine(BrowserCookieFromLine(stored));
        if (same && same->text == cookie.text) return stored.text;
    }
    return std::nullopt;
}

// Erases through the iterator to use up one report only; erasing by value would drop all equal
// lines, and a second report of the same line would then be taken for the browser's own change.
bool TakeExpected(std::multiset<std::string>& expected, const std::string& line) {
    const auto found = expected.find(line);
    if (found == expected.end()) return false;
    expected.erase(found);
    return true;
}

}  // namespace

TCookieBridge::TChanges TCookieBridge::SyncHost(std::string_view host) {
    // The file's cookies for the host, written as the bridge writes the browser's.
    std::map<std::string, std::pair<platform::CookieLine, TBrowserCookie>> stored;
    for (const auto& line : platform::LoadCookies(host)) {
        const TBrowserCookie cookie = BrowserCookieFromLine(line);
        if (auto canonical = AsLine(cookie)) stored.insert_or_assign(canonical->Key(), std::pair(*canonical, cookie));
    }

    TChanges changes;
    std::vector<platform::CookieLine> lost;
    for (const auto& [key, cookie] : held_) {
        // Copies are collected first, because the deletion loop below erases from held_ while it
        // works through them.
        if (platform::CookieDomainMatches(cookie, host) && !stored.contains(key)) lost.push_back(cookie);
    }
    const std::time_t now = std::time(nullptr);
    for (const auto& cookie : lost) {
        if (!held_.contains(cookie.Key())) continue;  // went with an earlier deletion of its name
        const TBrowserCookie gone = BrowserCookieFromLine(cookie);
        changes.Deletions.push_back(gone);
        const auto origin = platform::ParseCookieRequest(CookieOrigin(gone));
        for (auto held = held_.begin(); held != held_.end();) {
            // Example: deleting "sid" with path /app also removes a "sid" of the same host with
            // path /, because a request to /app carries both. The second one leaves held_ here
            // too, so the loop over `stored` sets it again if the file has it.
            const bool goes =
                held->second.Key() == cookie.Key() || (held->second.name == cookie.name && origin &&
                                                       platform::RequestCarriesCookie(held->second, *origin, now));
            if (!goes) {
                ++held;
                continue;
            }
            expectedRemovals_.insert(held->second.text);
            held = held_.erase(held);
        }
    }
    for (const auto& [key, cookie] : stored) {
        const auto held = held_.find(key);
        if (held != held_.end() && held->second.text == cookie.first.text) continue;
        // Setting a cookie over another version removes that version first.
        if (held != held_.end()) expectedRemovals_.insert(held->second.text);
        expectedAdditions_.insert(cookie.first.text);
        held_.insert_or_assign(key, cookie.first);
        changes.Additions.push_back(cookie.second);
    }
    if (!changes.Deletions.empty() || !changes.Additions.empty()) {
        platform::DebugTrace("Browser cookies for " + std::string(host) + ": " +
                             std::to_string(changes.Additions.size()) + " set, " +
                             std::to_string(changes.Deletions.size()) + " deleted");
    }
    return changes;
}

void TCookieBridge::BrowserAdded(const TBrowserCookie& cookie) {
    const auto line = AsLine(cookie);
    if (!line) return;
    if (TakeExpected(expectedAdditions_, line->text)) return;
    // held_ is updated even when the file already has the cookie, so that the next SyncHost does
    // not set it again.
    held_.insert_or_assign(line->Key(), *line);
    if (!StoredLine(*line)) platform::StoreCookieChanges({}, {line->text});
}

void TCookieBridge::BrowserRemoved(const TBrowserCookie& cookie) {
    const auto line = AsLine(cookie);
    if (!line) return;
    if (TakeExpected(expectedRemovals_, line->text)) return;
    const auto held = held_.find(line->Key());
    // The text is compared as well as the key, so that a late report about an older version does
    // not drop the newer one from held_.
    if (held != held_.end() && held->second.text == line->text) held_.erase(held);
    // Passes the file's own text of the line, which may be written differently from the browser's
    // version of the same cookie.
    if (const auto stored = StoredLine(*line)) platform::StoreCookieChanges({*stored}, {});
}
