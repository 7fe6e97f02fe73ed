// The recorder's peak memory for one command of 16 MiB from a scripted server, as a broken or
// hostile server could send it: an unknown command whose values are millions of nulls, which the
// recorder decodes, logs and drops. Beside it, the peak of the same session without the command,
// and of decoding the command alone in a process of its own. The goal: the session with the
// command needs no more than the session without it and the decoding alone together; exit code 1
// when it is missed, 2 when a session or the decoding failed. See docs/benchmarks.md.
//
//     rtmp_command_memory_bench
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/BenchProcess.h"
#include "bench/OptionPairs.h"
#include "bench/Verdicts.h"
#include "platform/fs/FileTree.h"
#include "recorder/rtmp/AMFPacket.h"
#include "tests/recorder/ScriptedPeer.h"
#include "tests/support/BigEndian.h"

using boost::asio::awaitable;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kLongestMessage = 0xFFFFFF;
constexpr std::uint32_t kChunkSize = 65536;

// "onHuge", 0, null and a strict array of nulls: the longest message there is.
std::string HugeCommand() {
    std::string body =
        std::string("\x02\x00\x06", 3) + "onHuge" + std::string("\x00", 1) + std::string(8, '\0') + "\x05";
    const auto count = static_cast<std::uint32_t>(kLongestMessage - body.size() - 5);
    body += "\x0A" + BigEndian32(count) + std::string(count, '\x05');
    return body;
}

// Holds the memory a moment after the work, so the sampler of the measuring process sees it.
void Linger() { std::this_thread::sleep_for(300ms); }

int DecodeAlone() {
    const std::string command = HugeCommand();
    ByteBuffer payload;
    payload.Data.assign(command.begin(), command.end());
    rtmp::AMFPacket packet;
    packet.Decode(payload);
    Linger();
    return packet.Values.size() == 4 ? 0 : 1;
}

// The peak memory of a process, and whether it ended well.
struct Peak {
    long kilobytes = 0;
    bool endedWell = false;
};

// One session of the recorder against a peer that, once the recorder plays, sends `bytes`. The
// peer ends the stream only once the recorder has answered a ping sent after them: its answer
// comes after the acknowledgements of those bytes, which the recorder writes only when it has
// decoded the command, and a recorder told of the stream's end while it still has some to write
// ends with an error (docs/benchmarks.md).
Peak SessionPeak(const std::string& folder, const std::string& name, const std::string& bytes) {
    ScriptedPeer peer([&bytes](PeerConnection& connection) -> awaitable<void> {
        co_await connection.StartPlaying();
        co_await connection.Send(Chunks(Control(1, BigEndian32(kChunkSize))));
        if (!bytes.empty()) co_await connection.Send(bytes);
        const std::string ping = std::string("\x00\x06", 2) + BigEndian32(1);
        co_await connection.Send(Control(4, ping));
        const std::string pong = std::string("\x00\x07", 2) + BigEndian32(1);
        while ((co_await connection.ReadMessage()).Payload != pong) {}
        co_await connection.Send(Status("NetStream.Play.UnpublishNotify"));
        co_await connection.WaitForClose(60s);
    });
    platform::MakeFolders(folder + "/" + name);
    BenchProcess recorder({BENCH_RECORDER, "127.0.0.1", peer.Port(), "live", "stream", folder + "/" + name},
                          folder + "/" + name + ".log");
    const bool ended = recorder.Wait(120s) && recorder.Succeeded();
    return {recorder.PeakKilobytes(), peer.Finish() && ended};
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::string(argv[1]) == "--decode-alone") return DecodeAlone();
    double goal = 1;
    try {
        const char* const usage = "usage: rtmp_command_memory_bench [--goal F], F a factor of at least 0 (0 misses)";
        for (const auto& [name, value] : OptionPairs(argc, argv, usage)) {
            if (name == "--goal") goal = NumberOption(value, usage);
            else throw std::runtime_error(usage);
        }
        if (goal < 0) throw std::runtime_error(usage);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rtmp_command_memory_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }

    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/rtmp-memory-bench.XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "rtmp_command_memory_bench: no folder in %s\n", folder.c_str());
        return kCouldNotMeasure;
    }
    const Peak withoutCommand = SessionPeak(folder, "plain", "");
    const std::string command = Chunks({3, 0, 20, 0, HugeCommand()}, 0, kChunkSize);
    const Peak withCommand = SessionPeak(folder, "command", command);
    BenchProcess decoder({argv[0], "--decode-alone"}, folder + "/decode.log");
    const bool decoded = decoder.Wait(120s) && decoder.Succeeded();
    const Peak decodingAlone{decoder.PeakKilobytes(), decoded};

    std::printf("peak resident memory (VmHWM) with one command of %u bytes (%u nulls):\n", kLongestMessage,
                kLongestMessage - 24);
    const struct {
        const char* what;
        const char* log;
        Peak peak;
    } lines[] = {{"recorder session without the command", "plain", withoutCommand},
                 {"recorder session with the command", "command", withCommand},
                 {"decoding the command alone", "decode", decodingAlone}};
    bool allEndedWell = true;
    for (const auto& line : lines) {
        std::printf("  %-38s%8ld KiB%s\n", line.what, line.peak.kilobytes,
                    line.peak.endedWell ? "" : "  (did not end well)");
        if (!line.peak.endedWell)
            std::fprintf(stderr, "rtmp_command_memory_bench: see %s/%s.log\n", folder.c_str(), line.log);
        allEndedWell = allEndedWell && line.peak.endedWell;
    }
    // A process that failed measured something else than the goal means; its log stays.
    if (!allEndedWell) return kCouldNotMeasure;
    const auto bound =
        static_cast<long>(goal * static_cast<double>(withoutCommand.kilobytes + decodingAlone.kilobytes));
    Verdicts verdicts;
    std::printf(
        "recorder session with the command at most %ld KiB (%.2f times without it and the decoding alone together): "
        "%s\n",
        bound, goal, verdicts(withCommand.kilobytes <= bound));
    platform::DeleteTree(folder);
    return verdicts.ExitCode();
}
