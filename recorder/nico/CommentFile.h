#pragma once

#include <string>

#include "platform/fs/File.h"

namespace nico {

// The comments of a broadcast as an XML file: a UTF-8 byte-order mark, the declaration, "<message>",
// one chat element a line as the server sent it, and "</message>". Lines end in CR LF, and so does
// every line feed inside a chat. The file is a complete document after every write: a chat goes
// over the closing "</message>" together with a new one, in one write, so a recorder ended at any
// moment leaves a document that reads. Our other programs may read the file meanwhile, never
// write it.
class CommentFile {
public:
    // Creates or empties the file and writes the empty document; false when it cannot be made.
    bool Open(const std::string& path);
    bool IsOpen() const { return file_.IsOpen(); }
    void WriteChat(const std::string& chat);

private:
    platform::File file_;
};

}  // namespace nico
