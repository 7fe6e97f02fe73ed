#pragma once

// The host names of the sites the program knows, and the one user-agent text that every request
// and the embedded browser send (the sites serve the markup the program reads to browsers).
// Patterns that recognise site URLs are built from these names.
namespace sitehosts {

inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";

inline constexpr const char* kNicoVideoHost = "www.nicovideo.jp";
inline constexpr const char* kNicoLiveHost = "live.nicovideo.jp";
inline constexpr const char* kLumicastWebHost = "www.lumicast.tv";

}  // namespace sitehosts
