#pragma once

#include <memory>

class TNicoCollectorThread;
class TYoutubeCollectorThread;

// Where the windows get their collectors. Each comes created suspended (CreateSuspended true), not
// yet started; the caller gives it its search and callbacks and starts it, and it frees itself
// (FreeOnTerminate) or the caller ends it with DeleteThread. The real threads unless a test put
// other ones in.
class TCollectorFactory {
public:
    virtual ~TCollectorFactory() = default;

    virtual TNicoCollectorThread* NewNicoCollector();
    virtual TYoutubeCollectorThread* NewYoutubeCollector();
};

// The program's factory. Main thread only.
TCollectorFactory& CollectorFactory();
// For tests: the factory from now on; nullptr restores the real one. Collectors already made are
// not touched.
void SetCollectorFactoryForTesting(std::unique_ptr<TCollectorFactory> factory);
