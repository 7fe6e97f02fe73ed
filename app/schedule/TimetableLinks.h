#pragma once

#include <optional>
#include <string>
#include <string_view>

// The addresses the live timetable window follows or turns into reservations. They come from the
// pages, at any length, so they are read by hand in one pass. "Any text" after a prefix excludes
// line breaks (CR, LF), as the window's patterns always had it.

// The broadcast of a niconico live programme link, "http://<live host>/watch/<id>" or ".../gate/<id>"
// followed by any text, the id being the longest run of [a-z0-9] there (one at least); nullopt for
// any other address.
std::optional<std::string> NicoliveProgrammeId(std::string_view url);

// The digits of "lumicast:<digits>" (ASCII digits only, one at least); nullopt for any other address.
std::optional<std::string_view> LumicastProgrammeDigits(std::string_view url);

// Whether the address is a page of the Lumicast discovery list: "http://<web host>/discovery/event"
// followed by any text, each dot of the host standing for any character.
bool IsLumicastDiscoveryUrl(std::string_view url);
