#pragma once

#include "app/sites/AmebaDownloader.h"
#include "app/sites/DownloaderManager.h"
#include "app/sites/LumicastDownloader.h"
#include "app/sites/LumicastLiveInfo.h"
#include "app/sites/MixiDownloader.h"
#include "app/sites/NicoDownloader.h"
#include "app/sites/NicoliveInfo.h"
#include "app/sites/YourFileHostDownloader.h"
#include "app/sites/YoutubeDownloader.h"

// Every site downloader the program is built with, registered for as long as this object lives,
// in the registry's order (which is also the order of the embedded-player scan): Ameba Vision,
// mixi, niconico, niconico live, Lumicast, Lumicast live, YourFileHost, YouTube. Each program and
// test that uses the sites holds one from the start of its main on; nothing registers from a
// static initialiser, so neither the order of static initialisation nor a linker that drops
// unreferenced units can change the list.
class TSiteRegistrations {
public:
    TSiteRegistrations();
    TSiteRegistrations(const TSiteRegistrations&) = delete;
    TSiteRegistrations& operator=(const TSiteRegistrations&) = delete;

private:
    TSiteDownloaderRegister<TAmebaDownloader> Ameba;
    TSiteDownloaderRegister<TMixiDownloader> Mixi;
    TSiteDownloaderRegister<TNicoDownloader> Nico;
    TSiteDownloaderRegister<TNicoliveInfo> Nicolive;
    TSiteDownloaderRegister<TLumicastDownloader> Lumicast;
    TSiteDownloaderRegister<TLumicastLiveInfo> LumicastLive;
    TSiteDownloaderRegister<TYourFileHostDownloader> YourFileHost;
    TSiteDownloaderRegister<TYoutubeDownloader> Youtube;
};
