/*
 * Hands out new, suspended collector threads through one factory object, built at first use, which
 * tests can replace.
 */
#include "app/collector/CollectorFactory.h"

#include "app/collector/ThreadNicoCollector.h"
#include "app/collector/ThreadYoutubeCollector.h"

namespace {

std::unique_ptr<TCollectorFactory>& Installed() {
    static std::unique_ptr<TCollectorFactory> factory = std::make_unique<TCollectorFactory>();
    return factory;
}

}  // namespace

TNicoCollectorThread* TCollectorFactory::NewNicoCollector() { return NewThread<TNicoCollectorThread>(true); }

TYoutubeCollectorThread* TCollectorFactory::NewYoutubeCollector() { return NewThread<TYoutubeCollectorThread>(true); }

TCollectorFactory& CollectorFactory() { return *Installed(); }

void SetCollectorFactoryForTesting(std::unique_ptr<TCollectorFactory> factory) {
    // The factory installed before is destroyed here, so a reference from CollectorFactory must
    // not be kept across this call.
    Installed() = factory ? std::move(factory) : std::make_unique<TCollectorFactory>();
}
