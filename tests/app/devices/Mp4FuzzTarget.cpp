// Feeds arbitrary bytes to the MP4 box reader as a file on disk could hold them: the bytes go into
// an in-memory file that the reader opens by its path, as it opens every movie. Refusing the file
// is fine; a crash, a read outside a buffer or a hang is a finding.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/devices/Mp4Info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("mp4", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    mp4tool::Mp4Info info;
    if (info.Open(L"/proc/self/fd/" + std::to_wstring(fd))) info.IsPspPlayable();
    return 0;
}
