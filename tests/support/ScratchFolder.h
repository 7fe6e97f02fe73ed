#pragma once

#include <string>

// A fresh folder under TMPDIR (or /tmp) for one test or benchmark run, removed with everything in
// it (links not followed) when the object goes, on every way out.
class ScratchFolder {
public:
    ScratchFolder();
    // The folder inside `parent` instead.
    explicit ScratchFolder(const std::string& parent);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, without a trailing "/".
    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes `content` to the file, replacing it.
void WriteTextFile(const std::string& path, const std::string& content);
// The whole file; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);
