#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/MyCriticalSection.h"
#include "app/sites/SiteDownloader.h"

// Makes the downloaders of one site; holds no state.
class ISiteDownloaderFactory {
public:
    virtual ~ISiteDownloaderFactory() = default;
    virtual std::unique_ptr<TSiteDownloader> Create() = 0;
};

template <class T>
class TSiteDownloaderFactory : public ISiteDownloaderFactory {
public:
    std::unique_ptr<TSiteDownloader> Create() override { return std::make_unique<T>(); }
};

// The downloader registry: which site handles a URL, a new downloader for it, and the videos of
// the players embedded in a page. One process-wide object, reference-counted: every use is
// bracketed by GetInstance and ReleaseInstance. Every operation holds the registry's (re-entrant)
// lock for its whole run, the matching and the sites' own code included.
class TDownloaderManager : public TMyCriticalSection {
public:
    struct TFactoryData {
        ISiteDownloaderFactory* Factory;  // owned by the registration object
        std::string Pattern;              // the whole URL must match it
        std::uint16_t Priority;           // the greater wins; 0 never does
    };

    // A reference; the first one creates the registry.
    static TDownloaderManager* GetInstance();
    // Gives a reference back; the last one deletes the registry. The new count.
    static int ReleaseInstance();

    void Register(std::string pattern, ISiteDownloaderFactory* factory, std::uint16_t priority);
    // Removes the first registration with exactly this pattern, if any.
    void Unregister(std::string pattern);
    // The factory of the matching registration with the greatest priority (the earliest among
    // equals), or null.
    ISiteDownloaderFactory* FindFactory(std::string url);
    bool IsSupported(std::string url);
    // A new downloader for the URL, or null when no site handles it.
    std::unique_ptr<TSiteDownloader> CreateDownloader(std::string url);
    // Lets a fresh downloader of every registration, in registration order, append the watch
    // pages of its players embedded in `html`.
    void PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html);

    std::vector<TFactoryData> Factories;  // in registration order

private:
    TDownloaderManager() = default;
};

// One registry reference for a scope: GetInstance on construction, ReleaseInstance on every way
// out.
class TDownloaderManagerReference {
public:
    TDownloaderManagerReference() : Manager(TDownloaderManager::GetInstance()) {}
    ~TDownloaderManagerReference() { TDownloaderManager::ReleaseInstance(); }
    TDownloaderManagerReference(const TDownloaderManagerReference&) = delete;
    TDownloaderManagerReference& operator=(const TDownloaderManagerReference&) = delete;

    TDownloaderManager* operator->() const { return Manager; }

private:
    TDownloaderManager* Manager;
};

// Registers T for as long as it lives. Registration objects are made by TSiteRegistrations (the
// program's list) in the registry's order; a second object for the same T only counts.
template <class T>
class TSiteDownloaderRegister {
public:
    TSiteDownloaderRegister(std::string pattern, std::uint16_t priority) {
        if (Count++ != 0) return;
        Pattern = std::move(pattern);
        Factory = std::make_unique<TSiteDownloaderFactory<T>>();
        Manager = TDownloaderManager::GetInstance();
        Manager->Register(Pattern, Factory.get(), priority);
    }

    ~TSiteDownloaderRegister() {
        if (--Count != 0) return;
        Manager->Unregister(Pattern);
        TDownloaderManager::ReleaseInstance();
        Factory.reset();
        Manager = nullptr;
    }

    TSiteDownloaderRegister(const TSiteDownloaderRegister&) = delete;
    TSiteDownloaderRegister& operator=(const TSiteDownloaderRegister&) = delete;

private:
    inline static int Count = 0;
    inline static std::string Pattern;
    inline static std::unique_ptr<ISiteDownloaderFactory> Factory;
    inline static TDownloaderManager* Manager = nullptr;
};
