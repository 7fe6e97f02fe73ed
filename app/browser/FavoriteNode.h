#pragma once

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/FindFiles.h"

class TFavoriteNode;
using TFavoriteNodePtr = std::shared_ptr<TFavoriteNode>;
using TFavoriteNodePtrArray = std::vector<TFavoriteNodePtr>;

// One node of the favourites tree: the favourites folder (the root), a folder below it or an
// Internet shortcut (".url") in one of them. A node reads only its own folder, and only when asked;
// every read replaces the children of the previous one. Nothing here writes anything. Main thread
// only.
class TFavoriteNode {
public:
    // The favourites menu's two icons, in the order of its image list.
    static constexpr int kFolderImage = 0;
    static constexpr int kLinkImage = 1;

    // The root: no children yet, not a link, empty texts, image -1.
    TFavoriteNode();
    // `path` is relative to the favourites folder; it gets a trailing "/" when it has none, and its
    // last name becomes FileName. FileSystemPath is Path in UTF-8. OrderIndex starts unplaced
    // (INT_MAX).
    TFavoriteNode(const std::wstring& path, const std::wstring& name, int isLink, const std::wstring& url,
                  int imageIndex);

    // Rebuilds Children from the node's folder: its folders (hidden ones too) and its ".url" files
    // (the extension in any case), in Explorer's order for the folder where the settings store keeps
    // one (ApplyMenuOrder), else by name. A link, a node without a favourites folder, and a folder
    // that cannot be listed (missing, or a file in its place) keep their children.
    void LoadChildren();

    // The settings folder followed by "Favorites/"; empty without a settings folder. Never created.
    static std::wstring GetFavoritesFolder();
    // GetFavoritesFolder followed by FileSystemPath, as the file system spells it: the favourites
    // folder itself for the root.
    std::string GetFullPath() const;

    // Appends a folder child for the entry found in the node's folder.
    void AddFolder(const platform::FoundFile& entry);
    // Appends a link child for the Internet shortcut found in the node's folder: "[InternetShortcut]"
    // "URL=", read as UTF-8. A file that cannot be read, is no regular file, holds more than 64 KiB
    // or has no URL is left out.
    void AddLink(const platform::FoundFile& entry);

    // Reads the "Order" value of the folder's key below
    // "\Software\Microsoft\Windows\CurrentVersion\Explorer\MenuOrder\Favorites" in the settings
    // store (a sub-folder adds "\" and its relative path, "\" between names), places the children
    // it names by their FileName (without regard to case) and sorts Children by those places,
    // stably, the unnamed ones last in the order they came. False, and nothing sorted, when the
    // value is missing or unusable (app/browser/MenuOrder.h).
    bool ApplyMenuOrder();
    // Sorts Children by Name without regard to case (platform::CompareTextIgnoreCaseW); the order
    // of equal names is not kept.
    void SortByName();

    TFavoriteNodePtrArray Children;
    int IsLink = 0;
    // Relative to the favourites folder and always ending in "/", links too ("News/Site.url/");
    // empty for the root.
    std::wstring Path;
    // Path as the file system spells it, byte for byte: a name that is no UTF-8 shows U+FFFD in
    // Path and the names, and is found again by this one.
    std::string FileSystemPath;
    // The last name of Path with its extension ("Site.url", "News"); empty for the root.
    std::wstring FileName;
    // A folder's name, or a link's file name without its extension.
    std::wstring Name;
    std::wstring Url;
    int OrderIndex = INT_MAX;
    int ImageIndex = -1;
};
