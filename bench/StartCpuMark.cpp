// Preloaded (LD_PRELOAD) into a program whose start main_start_bench times: its initialiser writes
// the process's CPU time so far, in nanoseconds, and its page faults so far into the file
// BENCH_START_CPU_FILE names. glibc runs the initialiser of a preloaded library that no other
// needs after those of all the libraries the program was linked with and before the program's
// own, so the figures are what loading, relocating and setting up the libraries cost: the same for
// two programs that load the same ones, and on a machine whose page faults are dear most of their
// start. The programs it starts do not inherit it.
#include <sys/resource.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

__attribute__((constructor)) void WriteCostOnceLoaded() {
    const char* file = std::getenv("BENCH_START_CPU_FILE");
    if (!file) return;
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (std::FILE* out = std::fopen(file, "w")) {
        std::fprintf(out, "%lld %ld\n", static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec,
                     usage.ru_minflt + usage.ru_majflt);
        std::fclose(out);
    }
    unsetenv("LD_PRELOAD");
    unsetenv("BENCH_START_CPU_FILE");
}

}  // namespace
