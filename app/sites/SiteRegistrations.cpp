/*
 * Hands each register member the static pattern and priority of its own downloader class, so those
 * values change there, not here.
 */
#include "app/sites/SiteRegistrations.h"

// Members are constructed in the order the class declares them, whatever this list says; to change
// the registry's order, move the declarations.
TSiteRegistrations::TSiteRegistrations()
    : Ameba(TAmebaDownloader::RegistrationPattern(), TAmebaDownloader::RegistrationPriority),
      Mixi(TMixiDownloader::RegistrationPattern(), TMixiDownloader::RegistrationPriority),
      Nico(TNicoDownloader::RegistrationPattern(), TNicoDownloader::RegistrationPriority),
      Nicolive(TNicoliveInfo::RegistrationPattern(), TNicoliveInfo::RegistrationPriority),
      Lumicast(TLumicastDownloader::RegistrationPattern(), TLumicastDownloader::RegistrationPriority),
      LumicastLive(TLumicastLiveInfo::RegistrationPattern(), TLumicastLiveInfo::RegistrationPriority),
      YourFileHost(TYourFileHostDownloader::RegistrationPattern(), TYourFileHostDownloader::RegistrationPriority),
      Youtube(TYoutubeDownloader::RegistrationPattern(), TYoutubeDownloader::RegistrationPriority) {}
