#pragma once

#include <optional>
#include <string>

// Sets TZ for the scope and restores the zone that was in use before.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const std::string& zone);
    ~TimeZoneScope();
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

    // Another zone within the same scope.
    void Use(const std::string& zone);

private:
    std::optional<std::string> previous_;
};
