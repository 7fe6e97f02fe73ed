#include "app/tasks/FlvReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "app/foundation/UrlEncoding.h"
#include "platform/time/Clock.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/PathUtils.h"

namespace {

constexpr std::uint8_t kAudioPresent = 4;
constexpr std::uint8_t kAudioTag = 8;
constexpr unsigned kMp3SoundFormat = 2;
constexpr std::uint32_t kProgressInterval = 500;

constexpr char kUnexpectedLayout[] = "予期しない形式のFLVです。";

std::uint32_t BigEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// The audio payloads on their way to the output: pieces of the input's block, handed over in one
// gathered write before the block is read over, so that no payload byte is copied here.
class PieceWriter {
public:
    explicit PieceWriter(TStream& target) : target_(target) {}

    void Add(const char* data, std::size_t count) {
        platform::FilePiece* last = pieces_.empty() ? nullptr : &pieces_.back();
        if (last && static_cast<const char*>(last->data) + last->size == data) last->size += count;
        else pieces_.push_back({data, count});
    }

    void Flush() {
        target_.WriteGathered(pieces_.data(), pieces_.size());
        pieces_.clear();
    }

private:
    TStream& target_;
    std::vector<platform::FilePiece> pieces_;
};

// The input read in large blocks: tag headers come out of memory, payloads go to the output as
// pieces of the block, and a skip that leaves the block seeks instead of reading. A read past the
// end of the file raises the stream's read error.
class BlockReader {
public:
    BlockReader(TStream& stream, std::int64_t position, std::int64_t size, PieceWriter& output)
        : stream_(stream),
          size_(size),
          filePosition_(position),
          block_(new char[static_cast<std::size_t>(kBlockSize)]),
          output_(output) {
        stream_.Seek(position, soBeginning);
    }

    std::int64_t Position() const { return filePosition_ - static_cast<std::int64_t>(end_ - next_); }

    // A few bytes of a header, copied out. Their count is known here, so the usual copy from
    // inside the block is a few moves, not a call: there are three such reads to every tag.
    template <std::size_t N>
    void Read(std::uint8_t (&buffer)[N]) {
        if (end_ - next_ >= N) {
            std::memcpy(buffer, block_.get() + next_, N);
            next_ += N;
        } else {
            ReadAcross(buffer, N);
        }
    }

    // Payload bytes, handed to the output.
    void CopyTo(std::int64_t count) {
        while (count > 0) {
            if (next_ == end_) Fill(std::min(count, kBlockSize));
            const auto part = static_cast<std::size_t>(std::min<std::int64_t>(count, end_ - next_));
            output_.Add(block_.get() + next_, part);
            next_ += part;
            count -= static_cast<std::int64_t>(part);
        }
    }

    void Skip(std::int64_t count) {
        if (count <= static_cast<std::int64_t>(end_ - next_)) {
            next_ += static_cast<std::size_t>(count);
            return;
        }
        filePosition_ = Position() + count;
        next_ = end_ = 0;
        stream_.Seek(filePosition_, soBeginning);
    }

private:
    static constexpr std::int64_t kBlockSize = 1024 * 1024;

    // Bytes that go past the block: the rest of it, then the next.
    void ReadAcross(void* buffer, std::size_t count) {
        auto* out = static_cast<char*>(buffer);
        while (count > 0) {
            if (next_ == end_) Fill(static_cast<std::int64_t>(count));
            const std::size_t part = std::min(count, end_ - next_);
            std::memcpy(out, block_.get() + next_, part);
            next_ += part;
            out += part;
            count -= part;
        }
    }

    // A new block holding at least `needed` bytes, once the output took what lies in this one;
    // the stream raises its error when the file has fewer left.
    void Fill(std::int64_t needed) {
        output_.Flush();
        const std::int64_t wanted = std::min(kBlockSize, std::max(needed, size_ - filePosition_));
        stream_.ReadBuffer(block_.get(), static_cast<int>(wanted));
        filePosition_ += wanted;
        next_ = 0;
        end_ = static_cast<std::size_t>(wanted);
    }

    TStream& stream_;
    const std::int64_t size_;
    std::int64_t filePosition_;  // of the stream, past the block
    std::unique_ptr<char[]> block_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    PieceWriter& output_;
};

}  // namespace

TFlvReader::TFlvReader() = default;

TFlvReader::~TFlvReader() { Close(); }

void TFlvReader::Open(const AnsiString& path) {
    Stream = std::make_unique<kxlib::TFileStream>(WidenString(path), fmOpenRead | fmShareDenyNone);
    std::uint8_t header[9];
    Stream->ReadBuffer(header, 3);
    if (std::memcmp(header, "FLV", 3) != 0) throw Exception("FLVファイルではありません。");
    Stream->ReadBuffer(header + 3, 6);
    Stream->Seek(BigEndian(header + 5, 4), soBeginning);
    std::uint8_t firstPreviousSize[4];
    Stream->ReadBuffer(firstPreviousSize, 4);
    if (BigEndian(firstPreviousSize, 4) != 0) {
        Close();
        throw Exception(kUnexpectedLayout);
    }
    DataOffset = Stream->GetPosition();
    TypeFlags = header[4];
}

void TFlvReader::ExtractMp3(const AnsiString& outputPath) {
    auto output = std::make_unique<kxlib::TFileStream>(WidenString(outputPath), fmCreate);
    try {
        output->SetSize(0);
        CopyAudioData(output.get());
    } catch (...) {
        output.reset();
        DeleteFile(outputPath);
        throw;
    }
}

void TFlvReader::Close() { Stream.reset(); }

void TFlvReader::CopyAudioData(TStream* target) {
    if (!(TypeFlags & kAudioPresent)) throw Exception("Audioストリームが含まれていません。");
    std::uint32_t lastReport = platform::GetClock().TickCount();
    const std::int64_t size = Stream->GetSize();
    PieceWriter output(*target);
    BlockReader input(*Stream, DataOffset, size, output);

    while (input.Position() < size) {
        std::uint8_t tag[11];
        input.Read(tag);
        const std::uint32_t dataSize = BigEndian(tag + 1, 3);
        if (tag[0] == kAudioTag && dataSize != 0) {
            std::uint8_t audioHeader[1];
            input.Read(audioHeader);
            if (audioHeader[0] >> 4 != kMp3SoundFormat) throw Exception("フォーマットがMP3ではありません。");
            input.CopyTo(dataSize - 1);
        } else {
            input.Skip(dataSize);
        }
        std::uint8_t previous[4];
        input.Read(previous);
        const std::uint32_t previousSize = BigEndian(previous, 4);
        if (previousSize != sizeof(tag) + dataSize && previousSize != 0) throw Exception(kUnexpectedLayout);

        const std::uint32_t now = platform::GetClock().TickCount();
        if (now - lastReport > kProgressInterval && OnProgress) {
            lastReport = now;
            OnProgress(input.Position(), size);
        }
    }
    output.Flush();
    if (OnProgress) OnProgress(1, 1);
}
