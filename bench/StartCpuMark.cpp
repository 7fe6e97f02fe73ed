// Preloaded (LD_PRELOAD) into a program whose start main_start_bench times. It writes the process's
// CPU time so far, in nanoseconds, and its page faults so far, once at each of two moments:
// - into the file BENCH_START_CPU_FILE names, once the libraries are loaded: glibc runs the
//   initialiser of a preloaded library that no other needs after those of all the libraries the
//   program was linked with and before the program's own, so the figures are what loading,
//   relocating and setting up the libraries cost, the same for two programs that load the same ones;
// - into the file BENCH_FIRST_PAINT_FILE names, once the program's first window has been painted:
//   what a user waits for. Written whole (a temporary file renamed), so the file's presence is the
//   moment.
// Both programs link Qt's widgets, so preloading this, which needs them too, loads nothing more.
// The programs they start do not inherit it.
#include <sys/resource.h>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

std::string& FirstPaintFile() {
    static std::string file;
    return file;
}

void WriteCost(const std::string& file) {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const std::string written = file + ".part";
    if (std::FILE* out = std::fopen(written.c_str(), "w")) {
        std::fprintf(out, "%lld %ld\n", static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec,
                     usage.ru_minflt + usage.ru_majflt);
        if (std::fclose(out) == 0) std::rename(written.c_str(), file.c_str());
    }
}

__attribute__((constructor)) void WriteCostOnceLoaded() {
    if (const char* file = std::getenv("BENCH_START_CPU_FILE")) WriteCost(file);
    if (const char* file = std::getenv("BENCH_FIRST_PAINT_FILE")) FirstPaintFile() = file;
    unsetenv("LD_PRELOAD");
    unsetenv("BENCH_START_CPU_FILE");
    unsetenv("BENCH_FIRST_PAINT_FILE");
}

// Sees the first paint of a shown window, and writes the cost once the event that painted it has
// been handled whole (the window's children paint in the same pass).
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window()->isVisible()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, [] { WriteCost(FirstPaintFile()); });
        }
        return false;
    }
};

void WatchForTheFirstPaint() {
    if (FirstPaintFile().empty()) return;
    QCoreApplication::instance()->installEventFilter(new FirstPaint);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchForTheFirstPaint)
