#include "platform/html/GumboParseMemory.h"

#include <cstdlib>

namespace platform::gumbo {

ParseMemory::~ParseMemory() {
    while (newest_ != nullptr) {
        Block* older = newest_->older;
        std::free(newest_);
        newest_ = older;
    }
}

GumboOptions ParseMemory::Options() {
    GumboOptions options = kGumboDefaultOptions;
    // Recorded errors copy the stack of open elements, which makes deep pages cost memory by the
    // square of their depth; nobody reads them.
    options.max_errors = 0;
    options.allocator = &Allocate;
    options.deallocator = &Deallocate;
    options.userdata = this;
    return options;
}

// Fails as malloc does: gumbo is C, nothing may be thrown through it.
void* ParseMemory::Allocate(void* userdata, std::size_t size) {
    auto& memory = *static_cast<ParseMemory*>(userdata);
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (block == nullptr) return nullptr;
    block->older = memory.newest_;
    block->newer = nullptr;
    if (memory.newest_ != nullptr) memory.newest_->newer = block;
    memory.newest_ = block;
    return block + 1;
}

void ParseMemory::Deallocate(void* userdata, void* pointer) {
    if (pointer == nullptr) return;
    auto& memory = *static_cast<ParseMemory*>(userdata);
    Block* block = static_cast<Block*>(pointer) - 1;
    if (block->newer != nullptr) {
        block->newer->older = block->older;
    } else {
        memory.newest_ = block->older;
    }
    if (block->older != nullptr) block->older->newer = block->newer;
    std::free(block);
}

}  // namespace platform::gumbo
