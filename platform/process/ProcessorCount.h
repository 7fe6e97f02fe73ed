#pragma once

namespace platform {

// The processors this process may run on (its CPU affinity), at least 1: what a converter
// should spread its threads over, also inside a container limited to a few.
unsigned ProcessorCount();

}  // namespace platform
