/*
 * Splits a cookie file line at its tabs and turns the fields into a CookieLine. The domain and
 * flags are brought to one form, so that Key gives the same text for lines that differ only in the
 * case of these, while the text member keeps the original spelling.
 */
#include "platform/http/CookieLine.h"

#include <charconv>
#include <vector>

#include "platform/vcl/SysUtils.h"

namespace platform {
namespace {

constexpr std::string_view kHttpOnly = "#HttpOnly_";

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (true) {
        const auto tab = line.find('\t');
        // Empty fields count too: a line that ends in a tab has an empty last field, so a cookie
        // without a value still has seven.
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

// A number that is not wholly one counts as 0.
std::int64_t Number(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

std::string CookieLine::Key() const {
    return domain + '\t' + (includeSubdomains ? "TRUE" : "FALSE") + '\t' + path + '\t' + name;
}

std::optional<CookieLine> ParseCookieLine(std::string_view line) {
    if (line.empty() || (line[0] == '#' && !line.starts_with(kHttpOnly))) return std::nullopt;
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.size() != 7 && fields.size() != 8) return std::nullopt;
    CookieLine cookie;
    // Without the eighth field, so that two texts compare equal when only the time of last use
    // differs.
    cookie.text = fields.size() == 7 ? std::string(line) : std::string(line.substr(0, line.rfind('\t')));
    std::string_view domain = fields[0];
    cookie.httpOnly = domain.starts_with(kHttpOnly);
    if (cookie.httpOnly) domain.remove_prefix(kHttpOnly.size());
    if (domain.starts_with('.')) domain.remove_prefix(1);
    cookie.domain = AnsiLowerCase(domain);
    cookie.includeSubdomains = SameText(fields[1], "TRUE");
    cookie.path = fields[2];
    cookie.secure = SameText(fields[3], "TRUE");
    cookie.expires = Number(fields[4]);
    cookie.name = fields[5];
    cookie.value = fields[6];
    if (fields.size() == 8) cookie.lastUsed = Number(fields[7]);
    return cookie;
}

}  // namespace platform
