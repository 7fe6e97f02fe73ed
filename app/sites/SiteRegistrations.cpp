#include "app/sites/SiteRegistrations.h"

TSiteRegistrations::TSiteRegistrations()
    : Youtube(TYoutubeDownloader::RegistrationPattern(), TYoutubeDownloader::RegistrationPriority) {}
