#include "platform/html/HtmlDocument.h"

#include <gumbo.h>

#include <cstddef>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "platform/html/GumboInnerText.h"
#include "platform/html/GumboNodes.h"
#include "platform/html/GumboSerializer.h"
#include "platform/html/HtmlNesting.h"
#include "platform/text/Encoding.h"

namespace platform {
namespace {

// Every block gumbo takes for one parse, linked, so that the tree is freed in one loop:
// gumbo_destroy_output frees it by recursion, one call per level.
class ParseMemory {
public:
    ParseMemory() = default;
    ParseMemory(const ParseMemory&) = delete;
    ParseMemory& operator=(const ParseMemory&) = delete;
    ~ParseMemory() {
        while (newest_ != nullptr) {
            Block* older = newest_->older;
            std::free(newest_);
            newest_ = older;
        }
    }

    GumboOptions Options() {
        GumboOptions options = kGumboDefaultOptions;
        // Recorded errors copy the stack of open elements, which makes deep pages cost memory by
        // the square of their depth; nobody reads them.
        options.max_errors = 0;
        options.allocator = &Allocate;
        options.deallocator = &Deallocate;
        options.userdata = this;
        return options;
    }

private:
    struct alignas(std::max_align_t) Block {
        Block* older;
        Block* newer;
    };

    // Fails as malloc does: gumbo is C, nothing may be thrown through it.
    static void* Allocate(void* userdata, std::size_t size) {
        auto& memory = *static_cast<ParseMemory*>(userdata);
        auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (block == nullptr) return nullptr;
        block->older = memory.newest_;
        block->newer = nullptr;
        if (memory.newest_ != nullptr) memory.newest_->newer = block;
        memory.newest_ = block;
        return block + 1;
    }

    static void Deallocate(void* userdata, void* pointer) {
        if (pointer == nullptr) return;
        auto& memory = *static_cast<ParseMemory*>(userdata);
        Block* block = static_cast<Block*>(pointer) - 1;
        if (block->newer != nullptr) {
            block->newer->older = block->older;
        } else {
            memory.newest_ = block->older;
        }
        if (block->older != nullptr) block->older->newer = block->newer;
        std::free(block);
    }

    Block* newest_ = nullptr;
};

GumboOutput* Parse(ParseMemory& memory, const std::string& source) {
    const GumboOptions options = memory.Options();
    return gumbo_parse_with_options(&options, source.data(), source.size());
}

class ParsedDocument;
class ParsedElement;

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
    ParsedElement(const ParsedDocument& document, const GumboNode& node)
        : document_(document), node_(node), children_(document) {}

    const GumboNode& Node() const { return node_; }
    ParsedElementList& Children() { return children_; }
    const std::vector<ParsedElement*>& ChildElements() const { return children_.Items(); }

    TComInterface<IHTMLElementCollection> children() const override;

    std::wstring tagName() const override {
        std::string name = gumbo::ElementName(node_);
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return Utf8ToWide(name);
    }

    std::wstring className() const override { return getAttribute(L"class").value_or(std::wstring()); }
    std::wstring id() const override { return getAttribute(L"id").value_or(std::wstring()); }

    std::optional<std::wstring> getAttribute(std::wstring_view name) const override {
        const GumboAttribute* attribute = gumbo_get_attribute(&node_.v.element.attributes, WideToUtf8(name).c_str());
        if (attribute == nullptr) return std::nullopt;
        return Utf8ToWide(attribute->value);
    }

    std::wstring innerText() const override { return Utf8ToWide(gumbo::InnerText(node_)); }
    std::wstring innerHTML() const override { return Utf8ToWide(gumbo::InnerHtml(node_)); }

private:
    const ParsedDocument& document_;
    const GumboNode& node_;
    ParsedElementList children_;
};

// Owns the tree and an object for each of its elements. References to its parts share the
// document's ownership, so a document lives as long as anything read from it.
class ParsedDocument final : public IHTMLDocument2, public std::enable_shared_from_this<ParsedDocument> {
public:
    explicit ParsedDocument(std::string_view utf8) : source_(utf8), output_(Parse(memory_, source_)), all_(*this) {
        if (output_ == nullptr) throw std::bad_alloc();
        std::vector<ParsedElement*> open;
        gumbo::WalkBelow(
            *output_->document,
            [&](const GumboNode& node) {
                if (!gumbo::IsElement(node)) return false;
                ParsedElement& element = elements_.emplace_back(*this, node);
                all_.Add(&element);
                if (!open.empty()) open.back()->Children().Add(&element);
                open.push_back(&element);
                return true;
            },
            [&](const GumboNode& node) {
                if (gumbo::IsElement(node)) open.pop_back();
            });
    }

    // Nothing changes a document after the parse, so handing out its parts through the
    // interfaces, whose members are all const, cannot change it either.
    template <class T>
    TComInterface<T> Share(const T* part) const {
        return TComInterface<T>(shared_from_this(), const_cast<T*>(part));
    }

    std::wstring title() const override {
        for (const ParsedElement* element : all_.Items()) {
            if (!gumbo::IsHtmlTag(element->Node(), GUMBO_TAG_TITLE)) continue;
            std::string text;
            const GumboVector& children = element->Node().v.element.children;
            for (unsigned int i = 0; i < children.length; ++i) {
                const auto& child = *static_cast<const GumboNode*>(children.data[i]);
                if (child.type == GUMBO_NODE_TEXT || child.type == GUMBO_NODE_WHITESPACE) text += child.v.text.text;
            }
            return Utf8ToWide(text);
        }
        return {};
    }

    TComInterface<IHTMLElement> body() const override {
        if (elements_.empty()) return {};
        for (const ParsedElement* child : elements_.front().ChildElements()) {
            if (gumbo::IsHtmlTag(child->Node(), GUMBO_TAG_BODY) ||
                gumbo::IsHtmlTag(child->Node(), GUMBO_TAG_FRAMESET)) {
                return Share<IHTMLElement>(child);
            }
        }
        return {};
    }

    TComInterface<IHTMLElementCollection> all() const override { return Share<IHTMLElementCollection>(&all_); }

private:
    // Holds the tree, which points into the text it parsed.
    ParseMemory memory_;
    const std::string source_;
    GumboOutput* const output_;
    std::deque<ParsedElement> elements_;
    ParsedElementList all_;
};

TComInterface<IHTMLElement> ParsedElementList::item(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return {};
    return document_.Share<IHTMLElement>(items_[static_cast<std::size_t>(index)]);
}

TComInterface<IHTMLElementCollection> ParsedElement::children() const {
    return document_.Share<IHTMLElementCollection>(&children_);
}

}  // namespace

TComInterface<IHTMLDocument2> ParseHtml(std::string_view utf8) {
    if (HtmlNestsDeeperThan(utf8, kMaxHtmlNesting)) return {};
    return std::make_shared<ParsedDocument>(utf8);
}

}  // namespace platform
