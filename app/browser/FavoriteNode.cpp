#include "app/browser/FavoriteNode.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "app/browser/MenuOrder.h"
#include "app/foundation/FileUtilsW.h"
#include "common/SettingsFolder.h"
#include "platform/fs/FileTree.h"
#include "platform/fs/RegularFile.h"
#include "platform/ini/MemIniFile.h"
#include "platform/registry/Registry.h"
#include "platform/text/Encoding.h"
#include "platform/text/WideText.h"
#include "platform/vcl/Exception.h"

namespace {

// A shortcut holds a few short lines; a larger file is none.
constexpr std::size_t kMaxShortcutSize = 64 * 1024;

const AnsiString kMenuOrderKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Favorites";

// The key of a folder below the favourites: its relative path with "\" between names.
AnsiString MenuOrderKey(const std::wstring& path) {
    if (path.empty()) return kMenuOrderKey;
    std::string relative = platform::WideToUtf8(ExcludeTrailingBackslashW(path));
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return kMenuOrderKey + "\\" + relative;
}

}  // namespace

TFavoriteNode::TFavoriteNode() = default;

TFavoriteNode::TFavoriteNode(const std::wstring& path, const std::wstring& name, int isLink, const std::wstring& url,
                             int imageIndex)
    : IsLink(isLink),
      Path(IncludeTrailingBackslashW(path)),
      FileSystemPath(platform::WideToUtf8(Path)),
      FileName(ExtractFileNameW(ExcludeTrailingBackslashW(Path))),
      Name(name),
      Url(url),
      ImageIndex(imageIndex) {}

void TFavoriteNode::LoadChildren() {
    if (IsLink) return;
    if (GetFavoritesFolder().empty()) return;
    // The listing answers alike for an empty folder and for none at all.
    if (!platform::IsFolder(GetFullPath())) return;
    const std::vector<platform::FoundFile> entries = platform::FindFiles(GetFullPath() + "*.*");
    Children.clear();
    for (const platform::FoundFile& entry : entries) {
        if (entry.IsDirectory) {
            AddFolder(entry);
        } else if (platform::SameTextIgnoreCaseW(ExtractFileExtW(platform::Utf8ToWide(entry.Name)), L".url")) {
            AddLink(entry);
        }
    }
    if (!ApplyMenuOrder()) SortByName();
}

std::wstring TFavoriteNode::GetFavoritesFolder() {
    const std::wstring settings = GetSettingsFolder().Text();
    if (settings.empty()) return std::wstring();
    return settings + L"Favorites/";
}

std::string TFavoriteNode::GetFullPath() const { return platform::WideToUtf8(GetFavoritesFolder()) + FileSystemPath; }

void TFavoriteNode::AddFolder(const platform::FoundFile& entry) {
    const std::wstring name = platform::Utf8ToWide(entry.Name);
    auto child = std::make_shared<TFavoriteNode>(Path + name, name, 0, std::wstring(), kFolderImage);
    child->FileSystemPath = FileSystemPath + entry.Name + "/";
    Children.push_back(std::move(child));
}

void TFavoriteNode::AddLink(const platform::FoundFile& entry) {
    // Only a regular file, and only a shortcut's size: a FIFO or a link to a device would make the
    // menu wait or fill the memory.
    const std::optional<std::string> content =
        platform::ReadRegularFileContent(GetFullPath() + entry.Name, kMaxShortcutSize);
    if (!content) return;
    const std::wstring url =
        platform::Utf8ToWide(TMemIniFile::FromText(*content).ReadString("InternetShortcut", "URL", ""));
    if (url.empty()) return;
    const std::wstring name = platform::Utf8ToWide(entry.Name);
    auto child = std::make_shared<TFavoriteNode>(Path + name, ExtractFileBaseNameW(name), 1, url, kLinkImage);
    child->FileSystemPath = FileSystemPath + entry.Name + "/";
    Children.push_back(std::move(child));
}

bool TFavoriteNode::ApplyMenuOrder() {
    std::vector<std::uint8_t> stream;
    {
        TRegistry registry;
        if (!registry.OpenKeyReadOnly(MenuOrderKey(Path))) return false;
        try {
            stream = registry.ReadBinaryData("Order");
        } catch (const Exception&) {
            return false;  // no "Order" value, or one of another type
        }
    }
    const std::optional<std::vector<TMenuOrderEntry>> entries = ParseMenuOrder(stream);
    if (!entries) return false;
    // An index by name, so that a large folder with an order costs no search per entry; a name
    // that several children share (in different case) places the first of them.
    const auto less = [](std::wstring_view a, std::wstring_view b) {
        return platform::CompareTextIgnoreCaseW(a, b) < 0;
    };
    std::map<std::wstring_view, TFavoriteNode*, decltype(less)> byName(less);
    for (const TFavoriteNodePtr& child : Children) byName.try_emplace(child->FileName, child.get());
    for (const TMenuOrderEntry& entry : *entries) {
        if (const auto named = byName.find(entry.Name); named != byName.end()) named->second->OrderIndex = entry.Order;
    }
    std::stable_sort(Children.begin(), Children.end(), [](const TFavoriteNodePtr& a, const TFavoriteNodePtr& b) {
        return a->OrderIndex < b->OrderIndex;
    });
    return true;
}

void TFavoriteNode::SortByName() {
    std::sort(Children.begin(), Children.end(), [](const TFavoriteNodePtr& a, const TFavoriteNodePtr& b) {
        return platform::CompareTextIgnoreCaseW(a->Name, b->Name) < 0;
    });
}
