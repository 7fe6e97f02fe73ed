#include "app/sites/SiteRegistrations.h"

TSiteRegistrations::TSiteRegistrations()
    : Lumicast(TLumicastDownloader::RegistrationPattern(), TLumicastDownloader::RegistrationPriority),
      Youtube(TYoutubeDownloader::RegistrationPattern(), TYoutubeDownloader::RegistrationPriority) {}
