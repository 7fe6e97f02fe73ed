// The recording output of rtmp::Client: the FLV file, the media messages written into it, and the
// report lines that tell the main program about title, file and progress.
#include <cerrno>

#include "platform/fs/NumberedName.h"
#include "platform/text/WideText.h"
#include "platform/time/Clock.h"
#include "recorder/inet/TextConversion.h"
#include "recorder/log/DebugTrace.h"
#include "recorder/log/QuoteReportValue.h"
#include "recorder/rtmp/AggregateMessage.h"
#include "recorder/rtmp/Client.h"
#include "recorder/rtmp/FileTitle.h"

namespace rtmp {
namespace {

// Audio, video, aggregate and metadata messages become tags of one FLV file. OpenOutputFile
// creates that file in the folder set by SetOutputDirectory and hands it to flvWriter_; before
// that, media still marks the session as receiving but is not written. Payloads gathered in the
// message are handed to the writer's Keep, while others are written straight from the bytes passed
// in. Written media also drives ReportProgress, which flushes before it reports.
constexpr std::uint32_t kProgressInterval = 1000;
constexpr std::size_t kSmallestAggregate = 11;

// Creates the file only when no file of that name exists, so two recordings never share one.
// `taken` is set when the name exists; otherwise a closed file means it cannot be created.
platform::File CreateNewFile(const std::string& path, bool& taken) {
    platform::File file =
        platform::File::Open(path, platform::kWriteAccess, platform::kShareRead, platform::FileDisposition::CreateNew);
    // errno is read right after the open, before another call can overwrite it. Other failures
    // leave `taken` false.
    taken = !file.IsOpen() && errno == EEXIST;
    return file;
}

}  // namespace

void Client::SetOutputDirectory(const std::string& folder) {
    outputFolder_ = folder;
    // Names are appended directly, so `rec` becomes `rec/`. An empty folder stays empty, which
    // keeps the path relative rather than at the root.
    if (!outputFolder_.empty() && outputFolder_.back() != '/') outputFolder_ += '/';
}

void Client::OpenOutputFile(const std::wstring& title) {
    const std::wstring trimmed(platform::TrimWhiteSpaceW(title));
    WriteLog(logger_, L"タイトル: %ls", trimmed);
    WriteReport(logger_, "! title:%s", rectext::WideToUtf8(QuoteReportValue(trimmed)));

    const std::string base = rectext::WideToUtf8(MakeFileTitle(trimmed));
    const std::string extension = ".flv";
    std::string path = outputFolder_ + base + extension;
    bool taken = false;
    platform::File file = CreateNewFile(path, taken);
    if (taken) {
        // Trying a candidate creates it, so there is no gap between finding a free name and
        // claiming it, and `file` holds the outcome of the last attempt. A failure other than an
        // existing name returns false as well and leaves `file` closed.
        path = platform::FirstFreeNumberedName(outputFolder_, base, extension, [&](const std::string& candidate) {
            file = CreateNewFile(candidate, taken);
            return taken;
        });
    }
    if (file.IsOpen()) {
        outputFileSystemPath_ = path;
        outputFilePath_ = rectext::Utf8ToWide(path);
        WriteLog(logger_, L"出力ファイル: %ls", outputFilePath_);
        WriteReport(logger_, "! file_path:%s", rectext::WideToUtf8(QuoteReportValue(outputFilePath_)));
    }
    auto writer = std::make_unique<flv::FLVWriter>(std::move(file));  // refuses a file not created
    // Assigned only after construction succeeded; if the constructor throws, the previous writer
    // stays in place.
    flvWriter_ = std::move(writer);
}

void Client::OnAudio(ChunkStream& message, std::span<const std::uint8_t> bytes) {
    DebugTrace("[RTMP] << [%d] Audio [size:%d] [timestamp:%d]", message.ChunkStreamId, bytes.size(), message.Timestamp);
    // Returns before WriteMedia, so a packet this small neither marks data as received nor
    // triggers a progress line.
    if (IsTooSmallMedia(flv::FLVWriter::kAudioTag, bytes.size())) {
        DebugTrace("[RTMP] ignore too small audio packet.");
        return;
    }
    WriteMedia(message, bytes, flv::FLVWriter::kAudioTag);
}

void Client::OnVideo(ChunkStream& message, std::span<const std::uint8_t> bytes) {
    DebugTrace("[RTMP] << [%d] VideoData [size:%d] [timestamp:%d]", message.ChunkStreamId, bytes.size(),
               message.Timestamp);
    if (IsTooSmallMedia(flv::FLVWriter::kVideoTag, bytes.size())) {
        DebugTrace("[RTMP] ignore too small video packet.");
        return;
    }
    WriteMedia(message, bytes, flv::FLVWriter::kVideoTag);
}

void Client::WriteMedia(ChunkStream& message, std::span<const std::uint8_t> bytes, std::uint8_t tagType) {
    if (flvWriter_) {
        const auto length = static_cast<std::uint32_t>(bytes.size());
        // KeptByWriter may point `bytes` at the writer's storage, so bytes.data() must be read
        // after the call, as both branches do.
        if (KeptByWriter(message, bytes)) flvWriter_->WriteKeptTag(bytes.data(), tagType, message.Timestamp, 0, length);
        else flvWriter_->WriteTag(bytes.data(), tagType, message.Timestamp, 0, length);
    }
    // Set even without a writer, because OnRead switches to streaming by this flag.
    dataReceived_ = true;
    ReportProgress();
}

bool Client::KeptByWriter(ChunkStream& message, std::span<const std::uint8_t>& bytes) {
    // True only when `bytes` starts at the message's own payload. Bytes lying elsewhere, with the
    // payload empty, cannot be handed over. The caller must have checked flvWriter_.
    if (message.Payload.Size() == 0 || bytes.data() != message.Payload.Data.data()) return false;
    const std::vector<std::uint8_t>& kept = flvWriter_->Keep(message.Payload.Data);
    // From here on the caller must use what Keep returned, not the old pointer into the payload.
    bytes = {kept.data(), kept.size()};
    return true;
}

void Client::OnAggregate(ChunkStream& message, std::span<const std::uint8_t> bytes) {
    DebugTrace("[RTMP] << [%d] FLV Data [size:%d] [timestamp:%d]", message.ChunkStreamId, bytes.size(),
               message.Timestamp);
    if (bytes.size() < kSmallestAggregate) {
        DebugTrace("Invalid FLV Frame.");
        return;
    }
    dataReceived_ = true;
    if (!flvWriter_) return;
    // The whole aggregate is kept once, before it is split, so the tags inside it point into the
    // kept bytes and need no Keep of their own.
    const bool kept = KeptByWriter(message, bytes);
    ForEachAggregateTag(bytes, message.Timestamp, [this, kept](const AggregateTag& tag) {
        if (kept) flvWriter_->WriteKeptTag(tag.Data, tag.Type, tag.Timestamp, tag.StreamId, tag.Length);
        else flvWriter_->WriteTag(tag.Data, tag.Type, tag.Timestamp, tag.StreamId, tag.Length);
    });
    ReportProgress();
}

void Client::OnMetaData(ChunkStream& message) {
    if (!flvWriter_) return;
    // DispatchMessage has already filled Payload for this type, so no KeptByWriter test is needed.
    // The payload is written whole, whatever position decoding left it at.
    const std::vector<std::uint8_t>& kept = flvWriter_->Keep(message.Payload.Data);
    flvWriter_->WriteKeptTag(kept.data(), flv::FLVWriter::kScriptDataTag, message.Timestamp, 0,
                             static_cast<std::uint32_t>(kept.size()));
}

void Client::FlushOutput() {
    if (flvWriter_) flvWriter_->Flush();
}

void Client::ReportProgress() {
    const std::uint32_t now = platform::GetClock().TickCount();
    // Without this, reports would stop until the count climbed past the old value again. With
    // 4294967000 stored and now at 200, the stored tick becomes 0 and the next line can come from
    // 1001 on.
    if (now < lastProgressTick_) lastProgressTick_ = 0;  // the tick count wrapped
    // More than the interval must have passed: after a line at 5000, 6000 still returns and 6001
    // reports.
    if (now <= lastProgressTick_ + kProgressInterval) return;
    if (!flvWriter_) return;
    FlushOutput();  // the file holds what the line reports
    WriteReport(logger_, "! size:%I64d time:%d", flvWriter_->Position(), flvWriter_->LastTimestamp());
    // Reached only after a line was written, so calls that return early do not push the next
    // report back.
    lastProgressTick_ = now;
}

}  // namespace rtmp
