#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/foundation/FileStream.h"
#include "platform/text/AnsiString.h"

// Takes the MP3 audio out of an FLV file without re-encoding it: the payload of every audio tag,
// back to back, is a plain MP3 stream. The tags are walked by their headers; what is not audio
// is passed over, so a large recording is read no more than it has to be.
class TFlvReader {
public:
    TFlvReader();
    virtual ~TFlvReader();
    TFlvReader(const TFlvReader&) = delete;
    TFlvReader& operator=(const TFlvReader&) = delete;

    // Opens the file for reading, others may read and write it meanwhile, and checks the header:
    // Exception "FLVファイルではありません。" (the file stays open) or "予期しない形式のFLVです。"
    // (closed); EFOpenError when it cannot be opened, EReadError when it is too short.
    void Open(const AnsiString& path);
    // Writes the audio into a new (or emptied) file. Whatever goes wrong, the output is deleted
    // and the error raised again: "Audioストリームが含まれていません。",
    // "フォーマットがMP3ではありません。", "予期しない形式のFLVです。" or the stream's errors.
    void ExtractMp3(const AnsiString& outputPath);
    void Close();
    // The tag walk, appending the audio payloads to `target`.
    void CopyAudioData(TStream* target);

    // Bytes of the input done and in all, at most every 500 ms, and 1 of 1 at the end; may be
    // unset.
    std::function<void(std::int64_t done, std::int64_t total)> OnProgress;

private:
    std::unique_ptr<kxlib::TFileStream> Stream;
    std::int64_t DataOffset = 0;  // where the first tag starts
    std::uint8_t TypeFlags = 0;
};
