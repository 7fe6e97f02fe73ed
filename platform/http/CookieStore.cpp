#include "platform/http/CookieStore.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>

#include "platform/debug/DebugTrace.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/FileTree.h"
#include "platform/fs/KnownFolders.h"
#include "platform/vcl/SysUtils.h"

namespace platform {
namespace {

constexpr const char* kHeader =
    "# Netscape HTTP Cookie File\n"
    "# The cookie store of orbitClip3 and its helpers. Written by the programs; edits are merged.\n\n";

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

bool IsCookieLine(const std::string& line) {
    if (line.empty()) return false;
    if (line[0] == '#' && line.rfind("#HttpOnly_", 0) != 0) return false;
    return Fields(line).size() == 7;
}

// What makes a cookie the same cookie: domain (without the HttpOnly mark and the leading dot, in
// lower case), whether subdomains share it, path and name.
std::string CookieKey(const std::string& line) {
    auto fields = Fields(line);
    std::string domain = fields[0];
    if (domain.rfind("#HttpOnly_", 0) == 0) domain.erase(0, 10);
    if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    return AnsiLowerCase(domain) + '\t' + fields[1] + '\t' + fields[2] + '\t' + fields[5];
}

bool IsExpired(const std::string& line, std::time_t now) {
    const std::string expires = Fields(line)[4];
    long long value = 0;
    const auto [end, error] = std::from_chars(expires.data(), expires.data() + expires.size(), value);
    return error == std::errc() && value != 0 && value < now;
}

std::map<std::string, std::string> ByKey(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> map;
    for (const auto& line : lines) {
        if (IsCookieLine(line)) map[CookieKey(line)] = line;
    }
    return map;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The store as it is, with the client's changes applied. Comments give way to the store's own
// header; other lines it does not understand stay.
std::vector<std::string> Merge(std::vector<std::string> stored, const std::vector<std::string>& before,
                               const std::vector<std::string>& after) {
    const auto was = ByKey(before);
    const auto now = ByKey(after);
    // The client's new and replaced cookies, in its order.
    std::vector<std::pair<std::string, std::string>> changes;
    for (const auto& line : after) {
        if (!IsCookieLine(line)) continue;
        std::string key = CookieKey(line);
        const auto old = was.find(key);
        if (old == was.end() || old->second != line) changes.emplace_back(std::move(key), line);
    }
    const auto takeChange = [&changes](const std::string& key) -> std::optional<std::string> {
        for (auto change = changes.begin(); change != changes.end(); ++change) {
            if (change->first != key) continue;
            std::string line = std::move(change->second);
            changes.erase(change);
            return line;
        }
        return std::nullopt;
    };
    std::vector<std::string> merged;
    const std::time_t time = std::time(nullptr);
    for (auto& line : stored) {
        if (!IsCookieLine(line)) {
            if (!line.empty() && line[0] != '#') merged.push_back(std::move(line));
            continue;
        }
        const std::string key = CookieKey(line);
        if (auto change = takeChange(key)) {
            line = std::move(*change);
        } else if (!now.contains(key)) {
            // Removed by the client: only the version it knew, not one stored since.
            const auto old = was.find(key);
            if (old != was.end() && old->second == line) continue;
        }
        if (!IsExpired(line, time)) merged.push_back(std::move(line));
    }
    for (auto& [key, line] : changes) {
        if (!IsExpired(line, time)) merged.push_back(std::move(line));
    }
    return merged;
}

// The store's text: its header and the lines.
std::string StoreText(const std::vector<std::string>& lines) {
    std::string text = kHeader;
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

std::vector<std::string> LoadCookies() {
    const std::string path = CookieStorePath();
    if (path.empty()) return {};
    std::vector<std::string> cookies;
    for (auto& line : ReadLines(path)) {
        if (IsCookieLine(line)) cookies.push_back(std::move(line));
    }
    return cookies;
}

bool StoreCookieChanges(const std::vector<std::string>& before, const std::vector<std::string>& after) {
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
    if (!lock.Held()) {
        TraceFailure("cannot lock the store", lock.Error());
        return false;
    }
    if (const int error = ReplaceFileContent(path, StoreText(Merge(ReadLines(path), before, after)))) {
        TraceFailure("cannot write the store", error);
        return false;
    }
    return true;
}

}  // namespace platform
