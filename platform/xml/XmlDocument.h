#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/Exception.h"

struct _xmlNode;

namespace platform {

class XmlTree;

// A selection that is no valid XPath, or that selects no nodes (a number, a text).
class EXmlError : public Exception {
public:
    using Exception::Exception;
};

// A node of a loaded XML document, or no node. Copies refer to the same node, and a node keeps
// its document alive. Texts are wide.
class XmlNode {
public:
    XmlNode() = default;

    explicit operator bool() const { return node_ != nullptr; }

    // The text of the node and everything below it, in document order: character data and CDATA
    // sections, without comments or processing instructions. White space of character data at
    // the start and at the end is left out; what lies between, and CDATA sections, stay as they
    // are. Entities other than the predefined ones are never expanded: their references read as
    // nothing. Empty for no node.
    std::wstring text() const;

    // The value of the element's attribute of that (qualified) name; none when the node is no
    // element or has no such attribute.
    std::optional<std::wstring> getAttribute(std::wstring_view name) const;

    // The first child element of that (qualified) name; no node when there is none.
    XmlNode childNode(std::wstring_view name) const;

    // XPath 1.0 with this node as the context. The first selected node in document order, or no
    // node; every selected node in document order. Raise EXmlError for an expression that is no
    // valid node selection; on no node they select nothing.
    XmlNode selectSingleNode(std::wstring_view xpath) const;
    std::vector<XmlNode> selectNodes(std::wstring_view xpath) const;

protected:
    XmlNode(std::shared_ptr<const XmlTree> tree, _xmlNode* node) : tree_(std::move(tree)), node_(node) {}
    // Another node of the same document.
    XmlNode OtherNode(_xmlNode* node) const { return {tree_, node}; }

    std::shared_ptr<const XmlTree> tree_;
    _xmlNode* node_ = nullptr;
};

// An XML document; as a node it is the document node, above the document element.
class XmlDocument : public XmlNode {
public:
    // Reads the document from text. The text is Unicode already, so an encoding that its
    // declaration names is ignored. Nothing is fetched: no external DTD or entity is loaded. False
    // when the text is not well-formed; the document then holds nothing, and parseError() says
    // why.
    bool loadXML(std::wstring_view text);

    XmlNode documentElement() const;

    // The parser's message for the last load that failed ("Start tag expected, '<' not found");
    // empty after one that succeeded.
    const std::string& parseError() const { return parseError_; }

private:
    std::string parseError_;
};

// Loads the document from text as loadXML does; raises Exception with the parser's message when
// the text is not well-formed.
void LoadXmlOrRaise(XmlDocument& document, std::wstring_view text);

}  // namespace platform
