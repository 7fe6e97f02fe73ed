// The naming of a task's files and the transfer of its results.
#include <algorithm>
#include <cstdint>

#include "app/devices/DetectPsp.h"
#include "app/devices/ITunesLibrary.h"
#include "app/foundation/FileUtilsW.h"
#include "app/tasks/Task.h"
#include "common/ValidFileName.h"
#include "platform/fs/FindFiles.h"
#include "platform/text/Encoding.h"
#include "platform/text/Format.h"

namespace {

// Copies without dialogs, and a file whose name is taken at the destination gets a new name there
// instead of replacing the old one.
constexpr unsigned kTransferFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI | FOF_SIMPLEPROGRESS |
                                    FOF_ALLOWUNDO | FOF_RENAMEONCOLLISION;

// True for a Unicode scalar value: at most 0x10FFFF and outside the surrogate range 0xD800 to
// 0xDFFF.
bool IsScalarValue(wchar_t c) {
    const auto code = static_cast<std::uint32_t>(c);
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// A title made into a file name: what MakeValidFileNameW leaves of the control characters, which
// Windows refused as it refused the others, becomes "_".
std::wstring TitleFileName(const std::wstring& title) {
    std::wstring name = MakeValidFileNameW(title);
    std::replace_if(
        name.begin(), name.end(), [](wchar_t c) { return static_cast<std::uint32_t>(c) < 0x20; }, L'_');
    return name;
}

// `name` cut so that `base` with each `oldText` replaced by it, `extension` and a "(n)" fit the
// bytes of a file name.
std::wstring FittedName(const std::wstring& name, const std::wstring& base, const std::wstring& oldText,
                        const std::wstring& extension) {
    std::size_t occurrences = 0;
    // The test for an empty oldText comes first because an empty search text is found at every
    // step without moving on, and the loop would not end.
    for (std::size_t at = base.find(oldText); !oldText.empty() && at != std::wstring::npos;
         at = base.find(oldText, at + oldText.size())) {
        ++occurrences;
    }
    if (occurrences == 0) return name;
    // The bytes that stay whatever the new name is. For base "abc_abc", oldText "abc" and
    // extension ".mp4" that is 7 - 2 * 3 + 4 = 5, and each of the two places gets half of what the
    // room has left.
    const std::size_t rest = Utf8NameLength(base) - occurrences * Utf8NameLength(oldText) + Utf8NameLength(extension);
    const std::size_t room = kMaxFileNameBytes - kNumberedNameRoom;
    // When the fixed part alone fills the room, the name is cut to nothing; without that test the
    // unsigned subtraction would wrap to a huge length.
    return CutToUtf8NameLength(name, rest < room ? (room - rest) / occurrences : 0);
}

// The record follows its file through the renames of `before` into `after`.
void FollowRenamedFile(TDownloadedFileInfo& info, const std::vector<std::wstring>& before,
                       const std::vector<std::wstring>& after) {
    // The two lists must run in parallel, entry for entry. They do because PlaceOutputFile
    // overwrites each path in its place and keeps the order. A path that is not in the list leaves
    // the record as it was.
    const auto found = std::find(before.begin(), before.end(), info.FullPath);
    if (found == before.end()) return;
    info.FullPath = after[static_cast<std::size_t>(found - before.begin())];
    info.BaseName = ExtractFileBaseNameW(info.FullPath);
}

}  // namespace

// Looks only for values that are no Unicode scalar values, such as a lone surrogate; Japanese text
// passes. The check ends at the first NUL, as the view is built from the C string.
bool HasAnsiUnsafeChars(const std::wstring& text) {
    const std::wstring_view untilNul(text.c_str());
    return !std::all_of(untilNul.begin(), untilNul.end(), IsScalarValue);
}

std::wstring ToAnsiSafeName(const std::wstring& text) { return platform::Utf8ToWide(platform::WideToUtf8(text, U'_')); }

// Appends to `files` each match of the base name with any extension, so that files belonging
// together are renamed together. The folder is joined as it is and therefore has to end with its
// delimiter.
void TTask::FindSiblingFiles(const std::wstring& folder, const std::wstring& baseName,
                             std::vector<std::wstring>& files) {
    for (const platform::FoundFile& entry : platform::FindFiles(platform::WideToUtf8(folder + baseName + L".*"))) {
        files.push_back(folder + platform::Utf8ToWide(entry.Name));
    }
}

// Renames the files in turn, replacing oldText inside each base name and keeping folder and
// extension. Title "Song" with note "HD" gives "Song[HD]", so "abc.flv" becomes "Song[HD].flv".
// The first failure ends the loop; files renamed before it keep their new names, and their entries
// already hold the new paths.
bool TTask::PlaceOutputFile(std::vector<std::wstring>& files, const std::wstring& oldText, const std::wstring& title,
                            const std::wstring& note) {
    const std::wstring name = TitleFileName(note.empty() ? title : title + L"[" + note + L"]");
    for (std::wstring& entry : files) {
        std::wstring base = ExtractFileBaseNameW(entry);
        const std::wstring extension = ExtractFileExtW(entry);
        const std::wstring folder = ExtractFilePathW(entry);
        // Built before the replacement, because ReplaceAllW changes `base` in place.
        const std::wstring from = folder + base + extension;
        ReplaceAllW(base, oldText, FittedName(name, base, oldText, extension));
        // A file named so already (a restart after its naming) stays as it is.
        if (folder + base + extension == from) continue;
        // An empty result means that no free name was found and counts as a failed rename.
        const std::wstring to = MakeUniqueFileNameW(folder + base + extension);
        if (to.empty() || !ShellRenameFileW(from, to, FOF_ALLOWUNDO)) {
            LogW(platform::Format(L"ファイルのリネームに失敗しました。\n'%s' -> '%s'", from, to));
            return false;
        }
        entry = to;
    }
    return true;
}

// Gives the received file and its siblings the title as their name. Finding no file at all counts
// as success here, while MakeAnsiSafeFileName treats it as an error.
bool TTask::StoreReceivedFile(TDownloadedFileInfo& info) {
    if (info.BaseName == info.Title) return true;
    std::vector<std::wstring> files;
    FindSiblingFiles(info.Folder, info.BaseName, files);
    // The old paths have to be copied now, since PlaceOutputFile overwrites the entries and
    // FollowRenamedFile needs both lists.
    const std::vector<std::wstring> before = files;
    if (!PlaceOutputFile(files, info.BaseName, info.Title, info.Note)) return false;
    // A restart converts the file under the name it has now.
    FollowRenamedFile(info, before, files);
    return true;
}

bool TTask::MakeAnsiSafeFileName(TDownloadedFileInfo& info) {
    if (!HasAnsiUnsafeChars(info.BaseName)) return true;
    LogW(L"ファイル名にUnicode専用の文字が含まれている為、リネームします。");
    const std::wstring safe = ToAnsiSafeName(info.BaseName);
    std::vector<std::wstring> files;
    FindSiblingFiles(info.Folder, info.BaseName, files);
    if (files.empty()) {
        LogW(L"指定されたファイルが見つかりません。");
        return false;
    }
    const std::vector<std::wstring> before = files;
    // The cleaned name goes in as the title with an empty note, so no bracketed suffix is added.
    if (!PlaceOutputFile(files, info.BaseName, safe, L"")) {
        LogW(L"ファイルをリネーム出来ません。");
        return false;
    }
    FollowRenamedFile(info, before, files);
    LogW(L"ファイルをリネームしました。");
    return true;
}

// The words returned here are the ones AutoCopy compares with, so both must change together. An
// empty text means that the format has no destination of its own.
std::wstring TTask::GetAutoCopyDestination() const {
    if (Request.Format.Type == ftPsp) return L"PSPVIDEO";
    if (Request.Format.Type == ftAudio) return L"PSPAUDIO";
    return L"";
}

bool TTask::AutoCopy() {
    LogW(platform::Format(L"自動転送を行います。(%s)", AutoCopyDestination));
    if (AutoCopyDestination == L"PSPVIDEO") return CopyToPsp(L"VIDEO/");
    if (AutoCopyDestination == L"PSPAUDIO") return CopyToPsp(L"MUSIC/");
    if (AutoCopyDestination == L"MUSICFOLDER") return CopyToITunes();
    LogW(platform::Format(L"転送先が不明です。(%s)", AutoCopyDestination));
    return false;
}

// A PSP wins over a memory stick, which is looked for only when no PSP is found. The subfolder is
// appended directly, so the root has to end with a delimiter.
bool TTask::CopyToPsp(const std::wstring& subFolder) {
    TDetectPsp detect;
    std::wstring root = detect.FindPspDrive();
    if (!root.empty()) {
        LogW(platform::Format(L"PSPを検出しました。(%s)", root));
        return CopyOutputsTo(root + subFolder);
    }
    root = detect.FindMemoryStickDrive();
    if (!root.empty()) {
        LogW(platform::Format(L"メモリースティックを検出しました。(%s)", root));
        return CopyOutputsTo(root + subFolder);
    }
    LogW(L"PSP、またはメモリースティックが見つかりません。");
    return false;
}

bool TTask::CopyOutputsTo(const std::wstring& folder) {
    // The folder is made first so that the free space is asked of a folder that exists. Free space
    // exactly equal to the sum of the files is enough.
    if (!ForceDirectoriesW(folder)) {
        LogW(L"転送先フォルダを作成できません。");
        return false;
    }
    if (GetDiskFreeBytesW(folder) < SumFileSizesW(OutputFiles)) {
        LogW(L"転送先の空き容量が足りません。");
        return false;
    }
    if (ShellFileOperationW(nullptr, OutputFiles, folder, FO_COPY, kTransferFlags) != 0) {
        LogW(platform::Format(L"転送先(%s)にコピーできません。", folder));
        return false;
    }
    return true;
}

// Stops at the first file that fails; files added before it stay in the library. An empty
// OutputFiles counts as success.
bool TTask::CopyToITunes() {
    for (const std::wstring& file : OutputFiles) {
        LogW(L"ミュージックフォルダにコピーしています...");
        LogW(file);
        AnsiString message;
        if (!AddToITunesLibrary(file, message)) {
            LogAnsi(message);
            LogW(L"ミュージックフォルダへのコピーに失敗しました。");
            return false;
        }
    }
    return true;
}
