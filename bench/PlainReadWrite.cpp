// The floor of taking a part out of a file: reads the input whole in blocks of the size
// flv_extract reads, and writes `bytes` of it to a new output, each block's share as it is read,
// so that reading and writing interleave as they do in an extraction. No parsing, one write a
// block.
//
//     plain_read_write input output bytes
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kBlockSize = 1024 * 1024;

int Fail(const char* what, const char* path) {
    std::fprintf(stderr, "%s %s: %s\n", what, path, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s input output bytes\n", argv[0]);
        return 2;
    }
    const int input = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (input < 0 || fstat(input, &status) != 0) return Fail("cannot read", argv[1]);
    const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) return Fail("cannot write", argv[2]);
    const long long wanted = std::atoll(argv[3]);
    if (wanted < 0 || wanted > status.st_size) {
        std::fprintf(stderr, "bytes must be between 0 and the input's size\n");
        return 2;
    }

    const double share = static_cast<double>(wanted) / static_cast<double>(status.st_size);
    const auto block = std::make_unique<char[]>(kBlockSize);
    long long read = 0;
    long long written = 0;
    for (;;) {
        const ssize_t got = ::read(input, block.get(), kBlockSize);
        if (got < 0) return Fail("cannot read", argv[1]);
        if (got == 0) break;
        read += got;
        // The output's share of what was read so far, at most what this block adds.
        const long long due = std::min(
            written + got, read >= status.st_size ? wanted : static_cast<long long>(share * static_cast<double>(read)));
        for (long long put = 0; put < due - written;) {
            const ssize_t done = write(output, block.get() + put, static_cast<std::size_t>(due - written - put));
            if (done < 0) return Fail("cannot write", argv[2]);
            put += done;
        }
        written = due;
    }
    if (close(output) != 0) return Fail("cannot write", argv[2]);
    return 0;
}
