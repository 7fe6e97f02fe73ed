#include <memory>
#include <new>

#include "lumicast/Lumicast.h"
#include "lumicast/RecordedVideo.h"

// The caller reads the result as one byte.
static_assert(sizeof(bool) == 1);

struct LumicastSlot {
    std::unique_ptr<lumicast::RecordedVideo> video;
};

LumicastHandle LumicastInitialize(void) { return new (std::nothrow) LumicastSlot; }

bool LumicastGetVideoInfo(LumicastHandle handle, const char* pageUrl, LumicastVideoInfo* info) {
    if (!handle || !pageUrl || !info) return false;
    try {
        // An address refused here leaves the texts of the previous look-up valid.
        auto video = std::make_unique<lumicast::RecordedVideo>(pageUrl);
        handle->video = std::move(video);
        handle->video->Fetch();
        info->flvUrl = handle->video->GetFlvUrl().c_str();
        info->thumbnailUrl = handle->video->GetThumbnailUrl().c_str();
        info->title = handle->video->GetTitle().c_str();
        return true;
    } catch (...) {
        return false;
    }
}

void LumicastUninitialize(LumicastHandle handle) { delete handle; }
