#pragma once

#include <gumbo.h>

#include <cstddef>

namespace platform::gumbo {

// Every block gumbo takes for one parse, linked, so that the tree is freed in one loop:
// gumbo_destroy_output frees it by recursion, one call per level.
class ParseMemory {
public:
    ParseMemory() = default;
    ParseMemory(const ParseMemory&) = delete;
    ParseMemory& operator=(const ParseMemory&) = delete;
    ~ParseMemory();

    // gumbo's options for a parse that takes its memory here.
    GumboOptions Options();

private:
    struct alignas(std::max_align_t) Block {
        Block* older;
        Block* newer;
    };

    static void* Allocate(void* userdata, std::size_t size);
    static void Deallocate(void* userdata, void* pointer);

    Block* newest_ = nullptr;
};

}  // namespace platform::gumbo
