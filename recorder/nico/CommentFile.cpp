/*
 * Opening writes an empty document, and each later chat finds its place by counting back from the
 * end of the file, so the closing tag has to be the last bytes there, which both methods see to.
 */
#include "recorder/nico/CommentFile.h"

#include <cstdio>

#include "platform/text/Replace.h"

namespace nico {
namespace {

constexpr const char kClosing[] = "</message>";
// sizeof counts the terminating NUL too, so this is 11 - 1 = 10. The type is signed because
// WriteChat negates it to seek back from the end.
constexpr std::int64_t kClosingSize = sizeof kClosing - 1;

}  // namespace

bool CommentFile::Open(const std::string& path) {
    file_ = platform::File::Open(path, platform::kWriteAccess, platform::kShareRead,
                                 platform::FileDisposition::CreateAlways);
    if (!file_.IsOpen()) return false;
    const std::string start =
        std::string("\xEF\xBB\xBF") + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<message>\r\n" + kClosing;
    file_.Write(start.data(), start.size());
    return true;
}

// Write errors are not reported: the recording goes on without the comments.
void CommentFile::WriteChat(const std::string& chat) {
    std::string text = chat;
    platform::ReplaceAll<char>(text, "\n", "\r\n");
    text += "\r\n";
    text += kClosing;
    if (file_.Seek(-kClosingSize, SEEK_END) < 0) return;
    file_.Write(text.data(), text.size());
}

}  // namespace nico
