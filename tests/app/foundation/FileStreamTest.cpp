/*
 * Tests TFileStream, which opens a file by wide path and VCL mode word, and TFixedStreamAdapter,
 * which describes a stream in a STATSTG. The file tests work in scratch folders and mostly go
 * through OpenError, which turns a failed open into its message. The adapter test counts
 * destructor calls to see who frees the stream.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/foundation/FileStream.h"
#include "app/foundation/FixedStreamAdapter.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScratchFolder.h"

using kxlib::TFileStream;

namespace {

std::wstring Wide(const std::string& path) { return platform::Utf8ToWide(path); }

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The message of what opening raises; empty when it opens.
std::string OpenError(const std::string& path, std::uint16_t mode) {
    try {
        // The stream ends at the return, so a probe leaves no share behind that could block the
        // next one. An exception of another type is not caught and fails the test.
        TFileStream stream(Wide(path), mode);
        return "";
    } catch (const EFileStreamError& e) {
        return e.Message;
    }
}

TEST(FileStreamTest, CreateModeWritesOverAnExistingFileWithoutEmptyingIt) {
    ScratchFolder scratch;
    const std::string path = scratch / "video.flv";
    WriteTextFile(path, "0123456789");
    {
        TFileStream stream(Wide(path), fmCreate);
        stream.WriteBuffer("abcd", 4);
    }
    // Only the first four bytes are replaced and the old tail stays. A caller that writes less
    // than the file held has to shorten it itself.
    EXPECT_EQ(ReadTextFile(path), "abcd456789");
    { TFileStream stream(Wide(scratch / "new.flv"), fmCreate); }
    EXPECT_EQ(ReadTextFile(scratch / "new.flv"), "") << "a missing file is created empty";
}

TEST(FileStreamTest, FailuresRaiseTheirOwnTexts) {
    ScratchFolder scratch;
    const std::string missing = scratch / "missing.flv";
    EXPECT_EQ(OpenError(missing, fmOpenRead | fmShareDenyWrite), "Can't open file.");
    EXPECT_EQ(OpenError(scratch / "no/folder.flv", fmCreate), "Can't create file.");
    EXPECT_THROW(TFileStream(Wide(missing), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(Wide(scratch / "no/folder.flv"), fmCreate), EFCreateError);
    // The NUL is added as a single character, so it sits inside the path and ".flv" follows it. A
    // name cut there would create a file called "cut".
    EXPECT_EQ(OpenError(scratch / "cut" + '\0' + ".flv", fmCreate), "Can't create file.");
    EXPECT_FALSE(Exists(scratch / "cut")) << "a name holding NUL is not cut short";

    // The three open modes are 0, 1 and 2, so 3 and F in the lowest digit name none of them. The
    // file is missing, so the message also shows that the mode is checked before anything is
    // opened.
    for (const std::uint16_t mode : {std::uint16_t(0x0003), std::uint16_t(0x004F)}) {
        EXPECT_EQ(OpenError(missing, mode), "invalid mode arg.");
        EXPECT_FALSE(Exists(missing)) << "an invalid mode touches no file";
    }
}

TEST(FileStreamTest, ShareModesOfTheModeWord) {
    ScratchFolder scratch;
    const std::string path = scratch / "icon.png";
    WriteTextFile(path, "png");
    {
        TFileStream reader(Wide(path), fmOpenRead | fmShareDenyWrite);
        // The second open comes from the same process, so the share modes must hold between the
        // streams of one program, not just between programs.
        EXPECT_EQ(OpenError(path, fmOpenRead | fmShareDenyWrite), "") << "others may read";
        EXPECT_EQ(OpenError(path, fmOpenWrite | fmShareDenyNone), "Can't open file.") << "but not write";
    }
    {
        TFileStream writer(Wide(path), fmCreate);
        EXPECT_EQ(OpenError(path, fmOpenRead | fmShareDenyNone), "Can't open file.") << "fmCreate shares nothing";
    }
    EXPECT_EQ(OpenError(path, fmOpenReadWrite | fmShareExclusive), "") << "every share ends with its stream";
}

class CountedStream : public TMemoryStream {
public:
    explicit CountedStream(int& destroyed) : destroyed_(destroyed) {}
    ~CountedStream() override { ++destroyed_; }

private:
    int& destroyed_;
};

TEST(FixedStreamAdapterTest, StatDescribesTheStreamInEveryField) {
    ManualClock clock;
    int destroyed = 0;
    // Made with new because the owning adapter deletes it. The borrowed stream below lives on the
    // stack, and the count is read while it still exists, so a change could only come from the
    // adapter.
    auto* stream = new CountedStream(destroyed);
    stream->SetSize(1234);
    {
        const TFixedStreamAdapter adapter(stream, soOwned);
        const STATSTG stat = adapter.Stat();
        EXPECT_EQ(stat.pwcsName, nullptr);
        EXPECT_EQ(stat.type, STGTY_STREAM);
        EXPECT_EQ(stat.cbSize, 1234u);
        EXPECT_EQ(stat.grfLocksSupported, LOCK_WRITE);
        // The manual clock stands still, so the times can be compared exactly. Its local time goes
        // into the ticks without a conversion to UTC.
        const std::uint64_t localNow = platform::FileTimeTicks(platform::SystemTimeToFileTime(clock.local));
        for (const FILETIME& time : {stat.mtime, stat.ctime, stat.atime}) {
            EXPECT_EQ(platform::FileTimeTicks(time), localNow) << "the local time, taken field by field";
        }
        EXPECT_EQ(stat.grfMode + stat.grfStateBits, 0u);
    }
    EXPECT_EQ(destroyed, 1) << "an owning adapter frees its stream";

    CountedStream borrowed(destroyed);
    { const TFixedStreamAdapter adapter(&borrowed, soReference); }
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
