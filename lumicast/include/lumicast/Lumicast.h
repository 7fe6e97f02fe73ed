#pragma once

// liblumicast: the media address, thumbnail address and title of a recorded Lumicast video.
// Plain C names (x86-64 Linux decorates none); each call does its network work on the calling
// thread. A handle is used by one thread at a time; different handles may be used on different
// threads.

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

// One slot that holds the handle's current look-up.
typedef struct LumicastSlot* LumicastHandle;

// What LumicastGetVideoInfo answers: zero-terminated texts that belong to the handle and stay
// valid until its next LumicastGetVideoInfo that gets past the address check, or until
// LumicastUninitialize. Copy them at once.
typedef struct LumicastVideoInfo {
    const char* flvUrl;        // the video's media file, as the service gives it
    const char* thumbnailUrl;  // the thumbnail image, as the video page declares it
    const char* title;         // UTF-8
} LumicastVideoInfo;

// A new handle holding no look-up yet; null when memory is short.
LumicastHandle LumicastInitialize(void);

// Looks up the recorded video of `pageUrl` ("http://<web host>/recorded/<digits>..."). True when
// all three texts were had; then `info` points to them. False for a null argument or any failure;
// `info` is then left as it was.
bool LumicastGetVideoInfo(LumicastHandle handle, const char* pageUrl, LumicastVideoInfo* info);

// Frees the handle and its texts; a null handle is ignored.
void LumicastUninitialize(LumicastHandle handle);

#ifdef __cplusplus
}
#endif
