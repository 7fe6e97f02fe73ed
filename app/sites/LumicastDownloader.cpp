#include "app/sites/LumicastDownloader.h"

#include <memory>
#include <type_traits>

#include "common/SiteHosts.h"
#include "lumicast/Lumicast.h"
#include "platform/text/Encoding.h"

std::string TLumicastDownloader::RegistrationPattern() {
    return "^http://" + std::string(sitehosts::kLumicastWebHost) + "/recorded/.+$";
}

void TLumicastDownloader::Prepare() { NeedsFetch = true; }

void TLumicastDownloader::FetchVideoInfo() {
    LumicastVideoInfo info{};
    // The texts belong to the handle: they are copied before it is released.
    const std::unique_ptr<std::remove_pointer_t<LumicastHandle>, void (*)(LumicastHandle)> handle(
        LumicastInitialize(), &LumicastUninitialize);
    if (!handle) throw ESiteDownloader("LumicstInitialize() failed.");
    if (!LumicastGetVideoInfo(handle.get(), Url.c_str(), &info)) {
        throw ESiteDownloader("Lumicast動画の情報を取得出来ませんでした。");
    }
    Title = platform::Utf8ToWide(info.title);
    FlvUrl = info.flvUrl;
    ThumbnailUrl = info.thumbnailUrl;
    NeedsFetch = false;
}

WideString TLumicastDownloader::GetTitle() {
    if (NeedsFetch) FetchVideoInfo();
    return WideString(Title);
}

WideString TLumicastDownloader::GetDescription() { return WideString(std::wstring(L"LUMICAST録画済み動画")); }

WideString TLumicastDownloader::GetExtension() {
    if (NeedsFetch) FetchVideoInfo();
    if (!FlvUrl.empty()) {
        // The status of the answer does not matter, only its type.
        THttp http;
        http.Head(AnsiString(FlvUrl));
        const AnsiString extension = ContentTypeToExtension(http.GetContentType());
        if (!extension.empty()) return WideString(platform::Utf8ToWide(extension));
    }
    return WideString(std::wstring(L".flv"));
}

bool TLumicastDownloader::DownloadThumbnail(TStream* stream) {
    if (NeedsFetch) FetchVideoInfo();
    if (ThumbnailUrl.empty()) return false;
    THttp http;
    http.GetToStream(AnsiString(ThumbnailUrl), stream);
    return http.GetStatusCode() == 200;
}

bool TLumicastDownloader::DownloadMovie(TStream* stream, std::wstring* /*note*/) {
    if (NeedsFetch) FetchVideoInfo();
    return TransferMedia(AnsiString(FlvUrl), stream);
}
