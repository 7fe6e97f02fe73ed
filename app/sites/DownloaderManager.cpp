#include "app/sites/DownloaderManager.h"

#include <atomic>
#include <boost/regex.hpp>
#include <mutex>

namespace {

std::atomic<int> ReferenceCount{0};
TDownloaderManager* CurrentManager = nullptr;
// Registrations are made by the programs, not by static initialisers, so the count may pass 0
// while other threads run: creating and deleting the registry is serialised with taking the
// pointer.
std::mutex LifetimeMutex;

}  // namespace

TDownloaderManager* TDownloaderManager::GetInstance() {
    std::lock_guard lock(LifetimeMutex);
    if (++ReferenceCount == 1) CurrentManager = new TDownloaderManager;
    return CurrentManager;
}

int TDownloaderManager::ReleaseInstance() {
    std::lock_guard lock(LifetimeMutex);
    const int count = --ReferenceCount;
    if (count == 0) {
        delete CurrentManager;
        CurrentManager = nullptr;
    }
    return count;
}

void TDownloaderManager::Register(std::string pattern, ISiteDownloaderFactory* factory, std::uint16_t priority) {
    TCriticalSectionLock lock(this);
    Factories.push_back({factory, std::move(pattern), priority});
}

void TDownloaderManager::Unregister(std::string pattern) {
    TCriticalSectionLock lock(this);
    for (auto it = Factories.begin(); it != Factories.end(); ++it) {
        if (it->Pattern == pattern) {
            Factories.erase(it);
            return;
        }
    }
}

ISiteDownloaderFactory* TDownloaderManager::FindFactory(std::string url) {
    TCriticalSectionLock lock(this);
    ISiteDownloaderFactory* best = nullptr;
    std::uint16_t bestPriority = 0;
    for (const TFactoryData& data : Factories) {
        if (data.Priority > bestPriority && boost::regex_match(url, boost::regex(data.Pattern))) {
            best = data.Factory;
            bestPriority = data.Priority;
        }
    }
    return best;
}

bool TDownloaderManager::IsSupported(std::string url) {
    TCriticalSectionLock lock(this);
    return FindFactory(std::move(url)) != nullptr;
}

std::unique_ptr<TSiteDownloader> TDownloaderManager::CreateDownloader(std::string url) {
    TCriticalSectionLock lock(this);
    ISiteDownloaderFactory* factory = FindFactory(std::move(url));
    return factory ? factory->Create() : nullptr;
}

void TDownloaderManager::PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html) {
    TCriticalSectionLock lock(this);
    for (const TFactoryData& data : Factories) data.Factory->Create()->PickupEmbedMovies(urls, html);
}
