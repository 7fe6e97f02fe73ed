#pragma once

#include <optional>
#include <string>

// The live sites the recorder can record, each with its session client.
enum class RecorderSite { NicoLive, LumicastLive };

// The site whose host name is exactly `host` (byte for byte, so neither capitals nor another
// form of the name count); nullopt for any other host.
std::optional<RecorderSite> FindRecorderSite(const std::string& host);
