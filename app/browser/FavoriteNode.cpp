#include "app/browser/FavoriteNode.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "app/browser/MenuOrder.h"
#include "app/foundation/FileUtilsW.h"
#include "common/SettingsFolder.h"
#include "platform/ini/MemIniFile.h"
#include "platform/registry/Registry.h"
#include "platform/text/Encoding.h"
#include "platform/text/WideText.h"
#include "platform/vcl/Exception.h"

namespace {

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
      FileName(ExtractFileNameW(ExcludeTrailingBackslashW(Path))),
      Name(name),
      Url(url),
      ImageIndex(imageIndex) {}

void TFavoriteNode::LoadChildren() {
    if (IsLink) return;
    if (GetFavoritesFolder().empty()) return;
    const std::wstring folder = GetFullPath();
    // The listing answers alike for an empty folder and for none at all.
    if (!DirectoryExistsW(folder)) return;
    const std::vector<platform::FoundFile> entries = platform::FindFiles(platform::WideToUtf8(folder) + "*.*");
    Children.clear();
    for (const platform::FoundFile& entry : entries) {
        const std::wstring name = platform::Utf8ToWide(entry.Name);
        if (entry.IsDirectory) {
            AddFolder(folder + name, entry);
        } else if (platform::SameTextIgnoreCaseW(ExtractFileExtW(name), L".url")) {
            AddLink(folder + name, entry);
        }
    }
    if (!ApplyMenuOrder()) SortByName();
}

std::wstring TFavoriteNode::GetFavoritesFolder() {
    const std::wstring settings = GetSettingsFolder().Text();
    if (settings.empty()) return std::wstring();
    return settings + L"Favorites/";
}

std::wstring TFavoriteNode::GetFullPath() const { return GetFavoritesFolder() + Path; }

std::wstring TFavoriteNode::GetRelativePath(const std::wstring& fullPath) {
    return fullPath.substr(std::min(GetFavoritesFolder().size(), fullPath.size()));
}

void TFavoriteNode::AddFolder(const std::wstring& fullPath, const platform::FoundFile& entry) {
    Children.push_back(std::make_shared<TFavoriteNode>(GetRelativePath(fullPath), platform::Utf8ToWide(entry.Name), 0,
                                                       std::wstring(), kFolderImage));
}

void TFavoriteNode::AddLink(const std::wstring& fullPath, const platform::FoundFile& entry) {
    const TMemIniFile shortcut(platform::WideToUtf8(fullPath));
    const std::wstring url = platform::Utf8ToWide(shortcut.ReadString("InternetShortcut", "URL", ""));
    if (url.empty()) return;
    Children.push_back(std::make_shared<TFavoriteNode>(
        GetRelativePath(fullPath), ExtractFileBaseNameW(platform::Utf8ToWide(entry.Name)), 1, url, kLinkImage));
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
