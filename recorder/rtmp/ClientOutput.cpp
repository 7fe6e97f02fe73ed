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

constexpr std::uint32_t kProgressInterval = 1000;
constexpr std::size_t kSmallestAggregate = 11;

// Creates the file only when no file of that name exists, so two recordings never share one.
// `taken` is set when the name exists; otherwise a closed file means it cannot be created.
platform::File CreateNewFile(const std::string& path, bool& taken) {
    platform::File file = platform::File::Open(path, platform::kWriteAccess, platform::kShareRead,
                                               platform::FileDisposition::CreateNew);
    taken = !file.IsOpen() && errno == EEXIST;
    return file;
}

}  // namespace

void Client::SetOutputDirectory(const std::string& folder) {
    outputFolder_ = folder;
    if (!outputFolder_.empty() && outputFolder_.back() != '/') outputFolder_ += '/';
}

void Client::OpenOutputFile(const std::wstring& title) {
    const std::wstring trimmed(platform::TrimWhiteSpaceW(title));
    WriteLog(logger_, L"タイトル: %ls", trimmed);
    WriteReport(logger_, "! title:%s", WideToUtf8(QuoteReportValue(trimmed)));

    const std::string base = WideToUtf8(MakeFileTitle(trimmed));
    const std::string extension = ".flv";
    std::string path = outputFolder_ + base + extension;
    bool taken = false;
    platform::File file = CreateNewFile(path, taken);
    if (taken) {
        path = platform::FirstFreeNumberedName(outputFolder_, base, extension, [&](const std::string& candidate) {
            file = CreateNewFile(candidate, taken);
            return taken;
        });
    }
    if (file.IsOpen()) {
        outputFilePath_ = Utf8ToWide(path);
        WriteLog(logger_, L"出力ファイル: %ls", outputFilePath_);
        WriteReport(logger_, "! file_path:%s", WideToUtf8(QuoteReportValue(outputFilePath_)));
    }
    auto writer = std::make_unique<flv::FLVWriter>(std::move(file));  // refuses a file not created
    flvWriter_ = std::move(writer);
}

void Client::OnAudio(ChunkStream& message) {
    DebugTrace("[RTMP] << [%d] Audio [size:%d] [timestamp:%d]", message.ChunkStreamId, message.Payload.Size(),
               message.Timestamp);
    if (IsTooSmallMedia(flv::FLVWriter::kAudioTag, message.Payload.Size())) {
        DebugTrace("[RTMP] ignore too small audio packet.");
        return;
    }
    WriteMedia(message, flv::FLVWriter::kAudioTag);
}

void Client::OnVideo(ChunkStream& message) {
    DebugTrace("[RTMP] << [%d] VideoData [size:%d] [timestamp:%d]", message.ChunkStreamId, message.Payload.Size(),
               message.Timestamp);
    if (IsTooSmallMedia(flv::FLVWriter::kVideoTag, message.Payload.Size())) {
        DebugTrace("[RTMP] ignore too small video packet.");
        return;
    }
    WriteMedia(message, flv::FLVWriter::kVideoTag);
}

// The writer takes the payload over; the chunk stream gets an emptied vector back.
void Client::WriteMedia(ChunkStream& message, std::uint8_t tagType) {
    if (flvWriter_) flvWriter_->WriteTag(message.Payload.Data, tagType, message.Timestamp, 0);
    dataReceived_ = true;
    ReportProgress();
}

void Client::OnAggregate(ChunkStream& message) {
    const std::size_t size = message.Payload.Size();
    DebugTrace("[RTMP] << [%d] FLV Data [size:%d] [timestamp:%d]", message.ChunkStreamId, size, message.Timestamp);
    if (size < kSmallestAggregate) {
        DebugTrace("Invalid FLV Frame.");
        return;
    }
    dataReceived_ = true;
    if (!flvWriter_) return;
    ForEachAggregateTag(message.Payload, message.Timestamp, [this](const AggregateTag& tag) {
        flvWriter_->WriteTag(tag.Data, tag.Type, tag.Timestamp, tag.StreamId, tag.Length);
    });
    ReportProgress();
}

void Client::OnMetaData(ChunkStream& message) {
    if (flvWriter_) flvWriter_->WriteTag(message.Payload.Data, flv::FLVWriter::kScriptDataTag, message.Timestamp, 0);
}

void Client::FlushOutput() {
    if (flvWriter_) flvWriter_->Flush();
}

void Client::ReportProgress() {
    const std::uint32_t now = platform::GetClock().TickCount();
    if (now < lastProgressTick_) lastProgressTick_ = 0;  // the tick count wrapped
    if (now <= lastProgressTick_ + kProgressInterval) return;
    if (!flvWriter_) return;
    FlushOutput();  // the file holds what the line reports
    WriteReport(logger_, "! size:%I64d time:%d", flvWriter_->Position(), flvWriter_->LastTimestamp());
    lastProgressTick_ = now;
}

}  // namespace rtmp
