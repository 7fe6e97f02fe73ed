#include "platform/http/CookieStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>

#include "platform/debug/DebugTrace.h"
#include "platform/fs/FileContent.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/FileTree.h"
#include "platform/fs/KnownFolders.h"
#include "platform/vcl/SysUtils.h"

namespace platform {
namespace {

constexpr std::string_view kHeader =
    "# Netscape HTTP Cookie File\n"
    "# The cookie store of orbitClip3 and its helpers. Written by the programs; edits are merged.\n"
    "# An eighth field holds the time a request last set or carried the cookie.\n";
constexpr std::string_view kGenerationLine = "# Generation: ";

bool WithinSize(const CookieLine& cookie) { return cookie.name.size() + cookie.value.size() <= kMaxCookieBytes; }

std::string StoreLine(const CookieLine& cookie) { return cookie.text + '\t' + std::to_string(cookie.lastUsed); }

// The lines of a text, without their line ends.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The store as this process last read it, its cookies by domain. Every writer gives the file a
// new generation in its header, so that the first lines, the size and the time of change tell a
// reader whether the version it holds is still the file's: a request reads the whole store only
// after another one changed it.
struct StoreVersion {
    std::string path;
    std::string generation;
    off_t size = -1;  // -1: no file
    timespec changed{};
    // The cookies of each domain, with their place in the store.
    std::map<std::string, std::vector<std::pair<std::size_t, CookieLine>>> byDomain;

    bool Describes(const std::string& file, std::string_view head, const struct stat* info) const {
        if (file != path) return false;
        if (!info) return size < 0;
        return size == info->st_size && changed.tv_sec == info->st_mtim.tv_sec &&
               changed.tv_nsec == info->st_mtim.tv_nsec && generation == head;
    }
};

std::mutex versionMutex;
std::shared_ptr<const StoreVersion> lastVersion;

// The generation named in the first lines of a store; empty when they name none.
std::string_view Generation(std::string_view head) {
    const std::size_t at = head.find(kGenerationLine);
    if (at == std::string_view::npos) return {};
    head.remove_prefix(at + kGenerationLine.size());
    return head.substr(0, head.find('\n'));
}

std::string NewGeneration() {
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard lock(mutex);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
    return text;
}

std::shared_ptr<const StoreVersion> ReadVersion(const std::string& path, int fd, const struct stat* info,
                                                std::string_view generation) {
    auto version = std::make_shared<StoreVersion>();
    version->path = path;
    if (!info) return version;
    version->generation = generation;
    version->size = info->st_size;
    version->changed = info->st_mtim;
    const std::string text = ReadFileContent(fd).value_or(std::string());
    std::size_t place = 0;
    for (const std::string_view line : Lines(text)) {
        if (auto cookie = ParseCookieLine(line)) {
            auto& cookies = version->byDomain[cookie->domain];
            cookies.emplace_back(place++, std::move(*cookie));
        }
    }
    return version;
}

// The store as it is now, read again only when it changed since this process last read it.
std::shared_ptr<const StoreVersion> CurrentVersion() {
    const std::string path = CookieStorePath();
    const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    const struct stat* info = fd >= 0 && fstat(fd, &status) == 0 ? &status : nullptr;
    char head[512];
    const ssize_t headSize = info ? pread(fd, head, sizeof head, 0) : 0;
    const std::string_view generation = Generation(std::string_view(head, headSize > 0 ? headSize : 0));
    {
        std::lock_guard lock(versionMutex);
        if (lastVersion && lastVersion->Describes(path, generation, info)) {
            if (fd >= 0) close(fd);
            return lastVersion;
        }
    }
    auto version = ReadVersion(path, fd, info, generation);
    if (fd >= 0) close(fd);
    std::lock_guard lock(versionMutex);
    lastVersion = version;
    return version;
}

std::map<std::string, CookieLine> ByKey(const std::vector<std::string>& lines) {
    std::map<std::string, CookieLine> map;
    for (const auto& line : lines) {
        if (auto cookie = ParseCookieLine(line)) map.insert_or_assign(cookie->Key(), std::move(*cookie));
    }
    return map;
}

// A line of the store being merged: a cookie, or a line it does not understand (kept as it is).
struct MergedLine {
    std::optional<CookieLine> cookie;
    std::string other;
};

// Beyond the limits, the cookies used longest ago go first (the earlier line first among equals):
// first each domain's beyond its own limit, then the store's beyond its limit.
void ApplyLimits(std::vector<MergedLine>& lines) {
    std::vector<std::size_t> oldestFirst;
    std::map<std::string, std::size_t> perDomain;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].cookie) continue;
        oldestFirst.push_back(i);
        ++perDomain[lines[i].cookie->domain];
    }
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(), [&](std::size_t a, std::size_t b) {
        return lines[a].cookie->lastUsed < lines[b].cookie->lastUsed;
    });
    std::size_t total = oldestFirst.size();
    const auto drop = [&](std::size_t i) {
        lines[i].cookie.reset();
        --total;
    };
    for (const std::size_t i : oldestFirst) {
        std::size_t& count = perDomain[lines[i].cookie->domain];
        if (count > kMaxCookiesPerDomain) {
            --count;
            drop(i);
        }
    }
    for (const std::size_t i : oldestFirst) {
        if (total <= kMaxCookies) break;
        if (lines[i].cookie) drop(i);
    }
}

// The store as it is, with the client's changes applied. Comments give way to the store's own
// header; other lines it does not understand stay.
std::vector<std::string> Merge(const std::vector<std::string_view>& stored, const std::vector<std::string>& before,
                               const std::vector<std::string>& after, const std::vector<std::string>& used) {
    const std::time_t now = std::time(nullptr);
    const auto was = ByKey(before);
    const auto is = ByKey(after);
    std::set<std::string> usedKeys;
    for (const auto& [key, cookie] : ByKey(used)) usedKeys.insert(key);
    // The client's new and replaced cookies, in its order.
    std::vector<CookieLine> changes;
    for (const auto& line : after) {
        auto cookie = ParseCookieLine(line);
        if (!cookie) continue;
        const auto old = was.find(cookie->Key());
        if (old != was.end() && old->second.text == cookie->text) continue;
        cookie->lastUsed = now;
        changes.push_back(std::move(*cookie));
    }
    const auto takeChange = [&changes](const std::string& key) -> std::optional<CookieLine> {
        const auto change =
            std::find_if(changes.begin(), changes.end(), [&](const CookieLine& c) { return c.Key() == key; });
        if (change == changes.end()) return std::nullopt;
        CookieLine cookie = std::move(*change);
        changes.erase(change);
        return cookie;
    };

    std::vector<MergedLine> merged;
    for (const auto line : stored) {
        auto cookie = ParseCookieLine(line);
        if (!cookie) {
            if (!line.empty() && line[0] != '#') merged.push_back({std::nullopt, std::string(line)});
            continue;
        }
        const std::string key = cookie->Key();
        if (auto change = takeChange(key)) {
            cookie = std::move(change);
        } else if (!is.contains(key)) {
            // Removed by the client: only the version it knew, not one stored since.
            const auto old = was.find(key);
            if (old != was.end() && old->second.text == cookie->text) continue;
        } else if (usedKeys.contains(key)) {
            cookie->lastUsed = now;
        }
        merged.push_back({std::move(cookie), {}});
    }
    for (auto& change : changes) merged.push_back({std::move(change), {}});

    for (auto& line : merged) {
        if (line.cookie && (line.cookie->ExpiredAt(now) || !WithinSize(*line.cookie))) line.cookie.reset();
    }
    ApplyLimits(merged);
    std::vector<std::string> lines;
    for (const auto& line : merged) {
        if (line.cookie) lines.push_back(StoreLine(*line.cookie));
        else if (!line.other.empty()) lines.push_back(line.other);
    }
    return lines;
}

// The store's text: its header with a new generation, and the lines.
std::string StoreText(const std::vector<std::string>& lines) {
    std::string text(kHeader);
    text += std::string(kGenerationLine) + NewGeneration() + "\n\n";
    for (const auto& line : lines) text += line + "\n";
    return text;
}

void TraceFailure(const char* what, int error) {
    DebugTrace(std::string("Cookie store: ") + what + ": " + std::strerror(error));
}

}  // namespace

std::string CookieStorePath() {
    const std::string folder = AppSettingsFolder();
    return folder.empty() ? std::string() : folder + "/cookies.txt";
}

std::vector<CookieLine> LoadCookies(std::string_view host) {
    const auto version = CurrentVersion();
    const std::time_t now = std::time(nullptr);
    // The host's domain and every domain above it.
    std::vector<std::pair<std::size_t, CookieLine>> found;
    const std::string name = AnsiLowerCase(host);
    for (std::size_t at = 0; at != std::string::npos; at = name.find('.', at), at += at != std::string::npos) {
        const auto cookies = version->byDomain.find(name.substr(at));
        if (cookies == version->byDomain.end()) continue;
        for (const auto& [place, cookie] : cookies->second) {
            if (CookieDomainMatches(cookie, host) && !cookie.ExpiredAt(now) && WithinSize(cookie)) {
                found.emplace_back(place, cookie);
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CookieLine> cookies;
    for (auto& [place, cookie] : found) cookies.push_back(std::move(cookie));
    return cookies;
}

std::optional<std::string> FindRequestCookie(std::string_view url, std::string_view name) {
    const auto request = ParseCookieRequest(url);
    if (!request) return std::nullopt;
    const std::time_t now = std::time(nullptr);
    std::optional<CookieLine> found;
    for (auto& cookie : LoadCookies(request->host)) {
        if (cookie.name != name || !RequestCarriesCookie(cookie, *request, now)) continue;
        if (!found || cookie.path.size() > found->path.size()) found = std::move(cookie);
    }
    if (!found) return std::nullopt;
    return found->name + "=" + found->value;
}

bool StoreCookieChanges(const std::vector<std::string>& before, const std::vector<std::string>& after,
                        const std::vector<std::string>& used) {
    const std::string path = CookieStorePath();
    if (path.empty()) {
        DebugTrace("Cookie store: no settings folder");
        return false;
    }
    if (!MakeFolders(AppSettingsFolder(), 0700)) {
        TraceFailure("cannot make the settings folder", errno);
        return false;
    }
    const ExclusiveFileLock lock(path + ".lock");
    if (lock.Error() == ETIMEDOUT) {
        DebugTrace("Cookie store: another program held the lock for " + std::to_string(FileLockWait().count() / 1000) +
                   " s; the cookies of this request were not stored");
        return false;
    }
    if (!lock.Held()) {
        TraceFailure("cannot lock the store", lock.Error());
        return false;
    }
    const std::string stored = ReadFileContent(path).value_or(std::string());
    if (const int error = ReplaceFileContent(path, StoreText(Merge(Lines(stored), before, after, used)))) {
        TraceFailure("cannot write the store", error);
        return false;
    }
    return true;
}

}  // namespace platform
