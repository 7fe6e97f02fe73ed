#pragma once

// The C run-time library's pseudo-random generator as the program relies on it: the state belongs
// to the calling thread and starts at 1, each draw sets x = x * 22695477 + 1 and yields
// (x >> 16) & 0x7FFF.
namespace platform {

int CrtRand();
void CrtSrand(unsigned seed);

}  // namespace platform
