#pragma once

#include <cstddef>
#include <memory>
#include <vector>

enum TCheckType { ctNone, ctCheckBox };

enum TCheckState { csUncheckedNormal, csCheckedNormal };

// What OnInitNode may set for a new node.
enum TVirtualNodeInitState : unsigned { ivsNone = 0, ivsExpanded = 1, ivsSelected = 2 };

// One row of a TVirtualList. The list owns its nodes; the form keeps its own record in the node's
// data (TVirtualList::GetNodeData), zeroed when the node is made.
struct TVirtualNode {
    // The position among the parent's children.
    unsigned Index = 0;
    // The list's hidden root for the top-level nodes.
    TVirtualNode* Parent = nullptr;
    std::vector<std::unique_ptr<TVirtualNode>> Children;
    TCheckType CheckType = ctNone;
    TCheckState CheckState = csUncheckedNormal;
    // 0 until measured (OnMeasureItem) or set; then the row's height in pixels.
    int NodeHeight = 0;
    // NodeDataSize bytes, zeroed when the node is made.
    std::unique_ptr<std::byte[]> Data;
};
