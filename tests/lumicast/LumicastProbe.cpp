// Linked like the shipped programs: it starts only when the dynamic loader finds liblumicast.so
// through the program's RUNPATH ($ORIGIN), and then calls each export once.
#include <cstdio>

#include "lumicast/Lumicast.h"

int main() {
    const LumicastHandle handle = LumicastInitialize();
    LumicastVideoInfo info{};
    const bool found = LumicastGetVideoInfo(handle, "https://www.lumicast.tv/recorded/1", &info);
    LumicastUninitialize(handle);
    std::printf("handle: %s, lookup: %s\n", handle ? "yes" : "no", found ? "found" : "refused");
    return handle && !found ? 0 : 1;
}
