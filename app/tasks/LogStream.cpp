/*
 * Writes text to a log file in the one encoding chosen at construction. WriteW and WriteA convert
 * their text and end in WriteBytes, which takes Lock for each call; a text goes out in a single
 * call, so texts from different threads do not mix.
 */
#include "app/tasks/LogStream.h"

#include "app/foundation/UrlEncoding.h"
#include "app/foundation/Utility.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/Exception.h"

namespace {

// U+3042 becomes the bytes 0x42 0x30, the order that the constructor's mark 0xFF 0xFE announces.
std::string Utf16LeBytes(const std::wstring& text) {
    std::string bytes;
    for (const char16_t unit : platform::WideToUtf16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace

TLogStream::TLogStream(const std::wstring& fileName, TLogEncoding encoding) : Encoding(encoding), FileName(fileName) {
    FileHandle = platform::File::Open(platform::WideToUtf8(fileName), platform::kWriteAccess, platform::kShareRead,
                                      platform::FileDisposition::CreateAlways);
    if (!FileHandle.IsOpen()) {
        throw Exception(FormatString("ログファイルを作成出来ません。\n%s", ToAnsiString(fileName)));
    }
    if (Encoding == leUtf16) {
        WriteBytes("\xFF\xFE", 2);
    } else if (Encoding == leUtf8) {
        WriteBytes("\xEF\xBB\xBF", 3);
    }
}

// A negative result means that the write failed; a short count also throws, though part of the
// data may already be in the file.
void TLogStream::WriteBytes(const void* data, std::size_t count) {
    TCriticalSectionLock lock(&Lock);
    if (count == 0) return;
    const std::int64_t written = FileHandle.Write(data, count);
    if (written < 0) throw Exception("ログファイルに書き込むことが出来ません。");
    if (static_cast<std::size_t>(written) < count) throw Exception("ログファイルへの書き込みエラー。");
}

// WriteW and WriteA hand over to each other only when the encoding is the other's own, so the
// detour ends after one step.
void TLogStream::WriteW(const std::wstring& text) {
    if (Encoding == leUtf16) {
        const std::string bytes = Utf16LeBytes(text);
        WriteBytes(bytes.data(), bytes.size());
    } else if (Encoding == leUtf8) {
        const std::string bytes = platform::WideToUtf8(text);
        WriteBytes(bytes.data(), bytes.size());
    } else if (Encoding == leAnsi) {
        WriteA(ToAnsiString(text));
    }
}

void TLogStream::WriteA(const AnsiString& text) {
    if (Encoding == leAnsi) {
        WriteBytes(text.data(), text.size());
    } else if (Encoding == leUtf16 || Encoding == leUtf8) {
        WriteW(WidenString(text));
    }
}
