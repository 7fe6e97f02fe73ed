/*
 * Turns page text into a read-only document that is used through the IHTML interfaces. ParseHtml
 * has the reader parse the text, decodes the answer into a tree and gives that to a
 * ParsedDocument, whose constructor walks the tree once and makes an object for each element.
 * These objects keep an index into the tree and convert names, attributes and texts to wide
 * strings on each call. Elements and lists are handed out through Share, which ties them to the
 * life of the whole document.
 */
#include "platform/html/HtmlDocument.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "platform/html/HtmlInnerText.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/html/HtmlSerializer.h"
#include "platform/html/HtmlTree.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/SysUtils.h"

namespace platform {
namespace {

using htmltree::Node;
using htmltree::Tree;

class ParsedDocument;
class ParsedElement;

// A list of elements in the order they were added. It holds plain pointers into the document's
// elements_, so it must not outlive the document and never deletes them.
class ParsedElementList final : public IHTMLElementCollection {
public:
    explicit ParsedElementList(const ParsedDocument& document) : document_(document) {}

    void Add(ParsedElement* element) { items_.push_back(element); }
    const std::vector<ParsedElement*>& Items() const { return items_; }

    std::int32_t length() const override { return static_cast<std::int32_t>(items_.size()); }
    TComInterface<IHTMLElement> item(std::int32_t index) const override;

private:
    const ParsedDocument& document_;
    std::vector<ParsedElement*> items_;
};

class ParsedElement final : public IHTMLElement {
public:
    ParsedElement(const ParsedDocument& document, const Tree& tree, std::uint32_t index)
        : document_(document), tree_(tree), index_(index), children_(document) {}

    const Node& TreeNode() const { return tree_.At(index_); }
    // For the document's constructor, which fills the list; users of the interface get it through
    // children().
    ParsedElementList& Children() { return children_; }
    const std::vector<ParsedElement*>& ChildElements() const { return children_.Items(); }

    TComInterface<IHTMLElementCollection> children() const override;

    std::wstring tagName() const override {
        std::string name(TreeNode().text);
        for (char& c : name) {
            // Only ASCII letters change, so the bytes of other UTF-8 characters stay whole: my-tag
            // becomes MY-TAG.
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return Utf8ToWide(name);
    }

    // A missing attribute and an empty one both read as empty here; getAttribute tells them apart.
    std::wstring className() const override { return getAttribute(L"class").value_or(std::wstring()); }
    std::wstring id() const override { return getAttribute(L"id").value_or(std::wstring()); }

    std::optional<std::wstring> getAttribute(std::wstring_view name) const override {
        // The tree holds UTF-8, so the wanted name is converted once and not each attribute's name
        // in turn. The first match wins.
        const std::string wanted = WideToUtf8(name);
        for (const htmltree::Attribute& attribute : tree_.AttributesOf(TreeNode())) {
            if (SameText(attribute.name, wanted)) return Utf8ToWide(attribute.value);
        }
        return std::nullopt;
    }

    std::wstring innerText() const override { return Utf8ToWide(htmltree::InnerText(tree_, index_)); }
    std::wstring innerHTML() const override { return Utf8ToWide(htmltree::InnerHtml(tree_, index_)); }

private:
    const ParsedDocument& document_;
    const Tree& tree_;
    const std::uint32_t index_;
    ParsedElementList children_;
};

// Owns the tree and an object for each of its elements. References to its parts share the
// document's ownership, so a document lives as long as anything read from it.
class ParsedDocument final : public IHTMLDocument2, public std::enable_shared_from_this<ParsedDocument> {
public:
    explicit ParsedDocument(std::unique_ptr<const Tree> tree) : tree_(std::move(tree)), all_(*this) {
        // The elements open around the node, by their number in the tree.
        std::vector<ParsedElement*> open;
        tree_->WalkBelow(
            0,
            [&](const Node& node) {
                if (!htmltree::IsElement(node)) return false;
                // A deque leaves its elements in place as it grows at the end, so the pointers
                // kept in all_, open and the child lists stay valid; a growing vector would move
                // them.
                ParsedElement& element = elements_.emplace_back(*this, *tree_, tree_->IndexOf(node));
                all_.Add(&element);
                // The innermost open element is the parent, so each list holds direct children
                // only. The first element finds none open and joins all_ alone. With html, body
                // and p nested, html's list holds body and body's holds p.
                if (!open.empty()) open.back()->Children().Add(&element);
                open.push_back(&element);
                return true;
            },
            [&](const Node& node) {
                // Must mirror the push on entry: a pop for any other node would attach later
                // elements to the wrong parent.
                if (htmltree::IsElement(node)) open.pop_back();
            });
    }

    // Nothing changes a document after the parse, so handing out its parts through the
    // interfaces, whose members are all const, cannot change it either.
    template <class T>
    TComInterface<T> Share(const T* part) const {
        // Works only once a shared_ptr owns the document, so the constructor must not call it:
        // shared_from_this would throw.
        return TComInterface<T>(shared_from_this(), const_cast<T*>(part));
    }

    std::wstring title() const override {
        for (const ParsedElement* element : all_.Items()) {
            const Node& title = element->TreeNode();
            if (!htmltree::IsHtmlTag(title, GUMBO_TAG_TITLE)) continue;
            std::string text;
            // Steps from child to child, as a node's end is the index just past its subtree. For a
            // title at 4 with end 6, the text at 5 is read, and its own end, 6, stops the loop.
            for (std::uint32_t i = tree_->IndexOf(title) + 1; i < title.end; i = tree_->At(i).end) {
                const Node& child = tree_->At(i);
                if (child.kind == htmltree::NodeKind::Text || child.kind == htmltree::NodeKind::Whitespace) {
                    text += child.text;
                }
            }
            // The first title decides, even when it is empty.
            return Utf8ToWide(text);
        }
        return {};
    }

    TComInterface<IHTMLElement> body() const override {
        // The first element made is the root, and only its direct children are considered. Without
        // this check, front() on an empty deque would be undefined.
        if (elements_.empty()) return {};
        for (const ParsedElement* child : elements_.front().ChildElements()) {
            if (htmltree::IsHtmlTagOf(child->TreeNode(), {GUMBO_TAG_BODY, GUMBO_TAG_FRAMESET})) {
                return Share<IHTMLElement>(child);
            }
        }
        return {};
    }

    TComInterface<IHTMLElementCollection> all() const override { return Share<IHTMLElementCollection>(&all_); }

private:
    // Declared before elements_, so that it is set before the constructor's walk and destroyed
    // after the objects that refer to it.
    const std::unique_ptr<const Tree> tree_;
    std::deque<ParsedElement> elements_;
    ParsedElementList all_;
};

// Defined down here because Share needs the complete ParsedDocument. An index outside the list
// gives an empty reference: with three items, 0 to 2 are valid, -1 and 3 are not.
TComInterface<IHTMLElement> ParsedElementList::item(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return {};
    return document_.Share<IHTMLElement>(items_[static_cast<std::size_t>(index)]);
}

TComInterface<IHTMLElementCollection> ParsedElement::children() const {
    return document_.Share<IHTMLElementCollection>(&children_);
}

}  // namespace

namespace htmltree {

TComInterface<IHTMLDocument2> MakeDocument(std::unique_ptr<const Tree> tree) {
    // make_shared gives the document the owner that Share relies on.
    return std::make_shared<ParsedDocument>(std::move(tree));
}

}  // namespace htmltree

TComInterface<IHTMLDocument2> ParseHtml(std::string_view utf8, HtmlParseOutcome* outcome) {
    htmltree::ReaderRun run = htmltree::RunHtmlReader(utf8);
    // Stands unless a case below replaces it, so an answer from which Decode makes no tree also
    // counts as Unreadable, with an empty document.
    HtmlParseOutcome result = HtmlParseOutcome::Unreadable;
    TComInterface<IHTMLDocument2> document;
    switch (run.outcome) {
    case htmltree::ReaderOutcome::Read:
        if (std::unique_ptr<const Tree> tree = Tree::Decode(std::move(run.answer))) {
            document = htmltree::MakeDocument(std::move(tree));
            result = HtmlParseOutcome::Read;
        }
        break;
    case htmltree::ReaderOutcome::Unreadable: break;
    case htmltree::ReaderOutcome::ReaderFailed: result = HtmlParseOutcome::ReaderFailed; break;
    case htmltree::ReaderOutcome::Stopped: result = HtmlParseOutcome::Stopped; break;
    }
    // A caller that does not need the reason may pass null.
    if (outcome != nullptr) *outcome = result;
    return document;
}

}  // namespace platform
