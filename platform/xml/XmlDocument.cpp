#include "platform/xml/XmlDocument.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <climits>
#include <mutex>

#include "platform/text/Encoding.h"
#include "platform/text/Format.h"

namespace platform {

struct DocumentDeleter {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};
using DocumentPtr = std::unique_ptr<xmlDoc, DocumentDeleter>;

// Owns a parsed document for the nodes that refer into it.
class XmlTree {
public:
    explicit XmlTree(DocumentPtr document) : document_(std::move(document)) {}

private:
    DocumentPtr document_;
};

namespace {

// Without XML_PARSE_NOENT entity references stay references, and without XML_PARSE_DTDLOAD no
// external DTD is read; the parser's messages would go to stderr.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

std::string QualifiedName(const xmlNs* ns, const xmlChar* name) {
    std::string qualified = ns != nullptr && ns->prefix != nullptr ? std::string(Chars(ns->prefix)) + ":" : "";
    return qualified + Chars(name);
}

// libxml2 reads the text of a declared entity wherever a reference to it is parsed, and expands it
// wherever a text or an XPath string value is read. The entities are therefore declared empty:
// their references stay in the tree and read as nothing. External entities are never loaded.
void DeclareEntity(void* context, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                   xmlChar* content) {
    static xmlChar nothing[] = "";
    const bool internal = type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY;
    xmlSAX2EntityDecl(context, name, type, publicId, systemId, internal ? nothing : content);
}

void IgnoreMessage(void*, const char*, ...) {}
void IgnoreError(void*, xmlErrorPtr) {}

// libxml2 writes some messages to stderr whatever the parse options say, and the recorder's
// stderr is its report pipe. Its handlers are per thread.
void PrepareLibrary() {
    static std::once_flag initialised;
    std::call_once(initialised, xmlInitParser);
    xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
    xmlSetStructuredErrorFunc(nullptr, IgnoreError);
}

struct ParserContextDeleter {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};
struct XPathContextDeleter {
    void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};

// Keeps the message of the first error of a parse, the one that says what is wrong (the parser
// goes on and reports what follows from it), for as long as it lives on this thread.
class FirstParseError {
public:
    FirstParseError() { xmlSetStructuredErrorFunc(this, Record); }
    ~FirstParseError() { xmlSetStructuredErrorFunc(nullptr, IgnoreError); }
    FirstParseError(const FirstParseError&) = delete;
    FirstParseError& operator=(const FirstParseError&) = delete;

    // Without its line break; a text of ours when the parser gave none.
    std::string Message() const {
        std::string message = message_;
        while (!message.empty() && IsXmlSpace(message.back())) message.pop_back();
        return message.empty() ? "Document is not well-formed" : message;
    }

private:
    static void Record(void* self, xmlErrorPtr error) {
        auto* first = static_cast<FirstParseError*>(self);
        if (!first->recorded_ && error != nullptr && error->level >= XML_ERR_ERROR) {
            first->recorded_ = true;
            if (error->message != nullptr) first->message_ = error->message;
        }
    }

    bool recorded_ = false;
    std::string message_;
};

}  // namespace

std::wstring XmlNode::text() const {
    if (node_ == nullptr) return {};
    struct Piece {
        std::string_view text;
        bool cdata;
    };
    std::vector<Piece> pieces;
    const auto add = [&](const xmlNode* node) {
        if (node->content != nullptr) pieces.push_back({Chars(node->content), node->type == XML_CDATA_SECTION_NODE});
    };
    switch (node_->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: add(node_); break;
    default:
        // The next sibling to visit on each level, so that the walk needs no recursion.
        for (std::vector<xmlNodePtr> next{node_->children}; !next.empty();) {
            xmlNodePtr node = next.back();
            if (node == nullptr) {
                next.pop_back();
                continue;
            }
            next.back() = node->next;
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                add(node);
            } else if (node->type == XML_ELEMENT_NODE) {
                next.push_back(node->children);
            }
        }
    }

    std::size_t first = 0;
    while (first < pieces.size() && !pieces[first].cdata) {
        std::string_view& text = pieces[first].text;
        while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
        if (!text.empty()) break;
        ++first;
    }
    std::size_t end = pieces.size();
    while (end > first && !pieces[end - 1].cdata) {
        std::string_view& text = pieces[end - 1].text;
        while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
        if (!text.empty()) break;
        --end;
    }
    std::string text;
    for (std::size_t i = first; i < end; ++i) text += pieces[i].text;
    return Utf8ToWide(text);
}

std::optional<std::wstring> XmlNode::getAttribute(std::wstring_view name) const {
    if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) return std::nullopt;
    const std::string wanted = WideToUtf8(name);
    for (const xmlAttr* attribute = node_->properties; attribute != nullptr; attribute = attribute->next) {
        if (QualifiedName(attribute->ns, attribute->name) != wanted) continue;
        std::string value;
        for (const xmlNode* child = attribute->children; child != nullptr; child = child->next) {
            if (child->type == XML_TEXT_NODE && child->content != nullptr) value += Chars(child->content);
        }
        return Utf8ToWide(value);
    }
    return std::nullopt;
}

XmlNode XmlNode::childNode(std::wstring_view name) const {
    if (node_ == nullptr) return {};
    const std::string wanted = WideToUtf8(name);
    for (xmlNodePtr child = node_->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && QualifiedName(child->ns, child->name) == wanted) return OtherNode(child);
    }
    return {};
}

XmlNode XmlNode::selectSingleNode(std::wstring_view xpath) const {
    std::vector<XmlNode> nodes = selectNodes(xpath);
    return nodes.empty() ? XmlNode() : nodes.front();
}

std::vector<XmlNode> XmlNode::selectNodes(std::wstring_view xpath) const {
    if (node_ == nullptr) return {};
    PrepareLibrary();
    const std::unique_ptr<xmlXPathContext, XPathContextDeleter> context(xmlXPathNewContext(node_->doc));
    if (!context) throw std::bad_alloc();
    context->node = node_;
    const std::string expression = WideToUtf8(xpath);
    const std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context.get()));
    if (!result || result->type != XPATH_NODESET) {
        throw EXmlError(AnsiString(Format("Invalid XPath node selection: %s", expression)));
    }
    std::vector<XmlNode> nodes;
    if (const xmlNodeSet* set = result->nodesetval) {
        for (int i = 0; i < set->nodeNr; ++i) {
            // Namespace nodes are copies that die with the result.
            if (set->nodeTab[i]->type != XML_NAMESPACE_DECL) nodes.push_back(OtherNode(set->nodeTab[i]));
        }
    }
    return nodes;
}

bool XmlDocument::loadXML(std::wstring_view text) {
    PrepareLibrary();
    tree_.reset();
    node_ = nullptr;
    parseError_.clear();

    const std::string utf8 = WideToUtf8(text);
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        parseError_ = "Document too large";
        return false;
    }
    const std::unique_ptr<xmlParserCtxt, ParserContextDeleter> context(xmlNewParserCtxt());
    if (!context) throw std::bad_alloc();
    context->sax->entityDecl = DeclareEntity;
    FirstParseError error;
    DocumentPtr document(
        xmlCtxtReadMemory(context.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kParseOptions));
    if (!document) {
        parseError_ = error.Message();
        return false;
    }
    xmlNodePtr node = reinterpret_cast<xmlNodePtr>(document.get());
    tree_ = std::make_shared<const XmlTree>(std::move(document));
    node_ = node;
    return true;
}

void LoadXmlOrRaise(XmlDocument& document, std::wstring_view text) {
    if (!document.loadXML(text)) throw Exception(AnsiString(document.parseError()));
}

XmlNode XmlDocument::documentElement() const {
    if (node_ == nullptr) return {};
    return OtherNode(xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(node_)));
}

}  // namespace platform
