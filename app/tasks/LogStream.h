#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/foundation/MyCriticalSection.h"
#include "platform/fs/File.h"
#include "platform/text/AnsiString.h"

// How a log stream writes its texts, and the byte-order mark it starts the file with.
enum TLogEncoding : std::uint32_t {
    leAnsi = 0,   // the ANSI code page (UTF-8 here), no mark
    leUtf16 = 1,  // UTF-16 little endian, FF FE
    leUtf8 = 2,   // UTF-8, EF BB BF
};

// A task's log file, created anew, that several threads write into: each text goes out in one
// write under a lock, so texts never interleave, and readers see every text at once. Another
// open of the file may only read while the stream exists. A stream of another encoding value
// writes no mark and ignores every text.
class TLogStream {
public:
    // Raises Exception "ログファイルを作成出来ません。\n<path>" when the file cannot be created.
    TLogStream(const std::wstring& fileName, TLogEncoding encoding);
    TLogStream(const TLogStream&) = delete;
    TLogStream& operator=(const TLogStream&) = delete;

    // Raise Exception "ログファイルに書き込むことが出来ません。" when nothing could be written and
    // "ログファイルへの書き込みエラー。" when only a part was; the stream stays usable.
    void WriteBytes(const void* data, std::size_t count);
    void WriteW(const std::wstring& text);
    void WriteA(const AnsiString& text);

private:
    platform::File FileHandle;
    TLogEncoding Encoding;
    std::wstring FileName;
    TMyCriticalSection Lock;
};
