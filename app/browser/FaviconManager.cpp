#include "app/browser/FaviconManager.h"

#include <cstring>

#include "app/browser/IconFile.h"
#include "app/foundation/FileUtilsW.h"
#include "common/UrlCracker.h"
#include "platform/fs/FindFiles.h"
#include "platform/fs/RegularFile.h"
#include "platform/text/Encoding.h"
#include "platform/text/WideText.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/PathUtils.h"

namespace {

const std::wstring kIconExtension = L".png";

AnsiString Narrow(const std::wstring& text) { return AnsiString(platform::WideToUtf8(text)); }

// A site icon is a few kilobytes; a larger answer or file is none, and is neither kept nor read.
constexpr std::int64_t kMaxIconFileSize = 1024 * 1024;

// The file's bytes when it is a regular file of at most kMaxIconFileSize.
std::optional<std::string> ReadIconFile(const std::wstring& path) {
    return platform::ReadRegularFileContent(platform::WideToUtf8(path), kMaxIconFileSize);
}

std::optional<QImage> IconFileBitmap(const std::string& bytes) {
    const std::optional<TIconBitmap> decoded =
        DecodeIconFile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!decoded) return std::nullopt;
    QImage bitmap(decoded->Width, decoded->Height, QImage::Format_ARGB32);
    if (bitmap.isNull()) return std::nullopt;
    for (int y = 0; y < decoded->Height; ++y) {
        std::memcpy(bitmap.scanLine(y), decoded->Pixels.data() + std::size_t(y) * decoded->Width,
                    std::size_t(decoded->Width) * sizeof(std::uint32_t));
    }
    return bitmap;
}

// The icon from a file that may be a Windows icon under its ".png" name (`asIconFile`), or any
// picture; nothing when it cannot be read or decoded.
std::shared_ptr<TMemoryImage> LoadIcon(const std::wstring& path, bool asIconFile) {
    const std::optional<std::string> bytes = ReadIconFile(path);
    if (!bytes) return nullptr;
    std::optional<QImage> image;
    if (asIconFile) image = IconFileBitmap(*bytes);
    if (!image) image = QImage::fromData(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())));
    if (image->isNull()) return nullptr;
    return std::make_shared<TMemoryImage>(*image);
}

}  // namespace

TFaviconThread::TFaviconThread(const std::wstring& id, const std::wstring& url, const std::wstring& target)
    : TThread(true), Url(url), Target(target), Id(id) {}

void TFaviconThread::Cancel() {
    Terminate();
    // Stop, not Cancel: it also holds when the request has not opened yet.
    http_.Stop();
}

void TFaviconThread::Execute() {
    http_.MaxStreamedBody = kMaxIconFileSize;
    try {
        http_.GetToFile(Narrow(Url), Narrow(Target));
        // Arrived whole, whatever its status: only a stopped transfer leaves none. (Terminated
        // would also hold for a download its cache detached, which is still worth keeping.)
        if (http_.GetStatusCode() != 0) return;
    } catch (const EHttpError&) {
        // Handled below, as a stop is.
    }
    // Failed, too large or stopped: what arrived is no icon.
    DeleteFile(Narrow(Target));
    Target.clear();
}

bool TFaviconManager::IdLess::operator()(const std::wstring& a, const std::wstring& b) const {
    return platform::CompareTextIgnoreCaseW(a, b) < 0;
}

TFaviconManager::TFaviconManager() = default;

TFaviconManager::~TFaviconManager() {
    for (TFaviconThread* thread : Running) thread->Detach();
}

void TFaviconManager::SetFolder(const std::wstring& folder) {
    Folder = folder.empty() ? std::wstring() : IncludeTrailingBackslashW(folder);
}

void TFaviconManager::LoadCachedIcons() {
    if (Folder.empty()) return;
    for (const platform::FoundFile& file : platform::FindFiles(platform::WideToUtf8(Folder) + "*")) {
        const std::wstring name = platform::Utf8ToWide(file.Name);
        if (file.IsDirectory || name.size() < kIconExtension.size() ||
            !platform::SameTextIgnoreCaseW(name.substr(name.size() - kIconExtension.size()), kIconExtension)) {
            continue;
        }
        if (std::shared_ptr<TMemoryImage> image = LoadIcon(Folder + name, false)) {
            Icons[name.substr(0, name.size() - kIconExtension.size())] = std::move(image);
        }
    }
}

bool TFaviconManager::Request(const std::wstring& id, const AnsiString& url) {
    if (Icons.contains(id) || Folder.empty()) return true;
    const TUrlCracker<AnsiString> parts(url);
    AnsiString address = url;
    if (parts.UrlPath.empty() || parts.UrlPath == "/") address = parts.Scheme + "://" + parts.HostName + "/favicon.ico";
    auto* thread = NewThread<TFaviconThread>(id, platform::Utf8ToWide(address), Folder + id + kIconExtension);
    thread->FreeOnTerminate = true;
    // Kept until the event ran: the destructor detaches the threads listed in Running.
    thread->OnTerminate = [this](TThread* sender) { FaviconThreadTerminate(sender); };
    Running.insert(thread);
    thread->Start();
    return true;
}

const QImage* TFaviconManager::GetIcon(const std::wstring& id) const {
    const auto found = Icons.find(id);
    return found == Icons.end() ? nullptr : &found->second->Image;
}

void TFaviconManager::SaveAll() {
    QByteArray format;
    if (Folder.empty() || !GetEncoderClsid(L"image/png", format)) return;
    for (const auto& [id, icon] : Icons) {
        icon->Image.save(QString::fromStdString(platform::WideToUtf8(Folder + id + kIconExtension)),
                         format.constData());
    }
}

void TFaviconManager::FaviconThreadTerminate(TThread* Sender) {
    auto* thread = static_cast<TFaviconThread*>(Sender);
    Running.erase(thread);
    if (thread->Target.empty()) return;
    if (std::shared_ptr<TMemoryImage> icon = LoadIcon(thread->Target, true)) Icons[thread->Id] = std::move(icon);
}

std::optional<QImage> LoadIconFileAsBitmap(const std::wstring& path) {
    const std::optional<std::string> bytes = ReadIconFile(path);
    return bytes ? IconFileBitmap(*bytes) : std::nullopt;
}
