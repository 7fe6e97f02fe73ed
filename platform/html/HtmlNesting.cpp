#include "platform/html/HtmlNesting.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {
namespace {

// What the tree builder does with an element of that name in the HTML namespace.
enum Kind : std::uint32_t {
    kSpecial = 1u << 0,      // ends the search of an end tag of an ordinary element
    kScope = 1u << 1,        // bounds the elements in scope
    kListScope = 1u << 2,    // bounds them for a list item's end tag, beside kScope
    kButtonScope = 1u << 3,  // bounds them for a paragraph's end tag, beside kScope
    kTableScope = 1u << 4,   // bounds them for the end tags of a table's parts
    kVoid = 1u << 5,
    kClosesP = 1u << 6,  // its start tag closes an open paragraph
    kBlock = 1u << 7,    // its start tag does not reopen the formatting elements
    kFormatting = 1u << 8,
    kMarker = 1u << 9,      // bounds the reopening of formatting elements
    kRawText = 1u << 10,    // its content is text up to its end tag
    kPlainText = 1u << 11,  // the rest of the page is text
    kBreakout = 1u << 12,   // its start tag ends SVG or MathML content
    kHeading = 1u << 13,
    kRoot = 1u << 14,       // html, head, body: never a second one
    kTablePart = 1u << 15,  // td, th, tr, tbody, thead, tfoot, caption, colgroup
    kKeepsLi = 1u << 16,    // special, yet a list item's start tag looks past it
    kIntegration = 1u << 17,
    kScopedEnd = 1u << 18,  // its end tag closes it when it is in scope, whatever lies above it
};

const std::unordered_map<std::string_view, std::uint32_t>& Kinds() {
    static const auto kinds = [] {
        std::unordered_map<std::string_view, std::uint32_t> map;
        const auto add = [&map](std::uint32_t kind, std::initializer_list<std::string_view> names) {
            for (std::string_view name : names) map[name] |= kind;
        };
        add(kSpecial, {"address",    "applet",     "area",     "article",  "aside",    "base",   "basefont", "bgsound",
                       "blockquote", "body",       "br",       "button",   "caption",  "center", "col",      "colgroup",
                       "dd",         "details",    "dialog",   "dir",      "div",      "dl",     "dt",       "embed",
                       "fieldset",   "figcaption", "figure",   "footer",   "form",     "frame",  "frameset", "h1",
                       "h2",         "h3",         "h4",       "h5",       "h6",       "head",   "header",   "hgroup",
                       "hr",         "html",       "iframe",   "image",    "img",      "input",  "isindex",  "keygen",
                       "li",         "link",       "listing",  "main",     "marquee",  "menu",   "menuitem", "meta",
                       "nav",        "noembed",    "noframes", "noscript", "object",   "ol",     "p",        "param",
                       "plaintext",  "pre",        "script",   "section",  "select",   "source", "style",    "summary",
                       "table",      "tbody",      "td",       "template", "textarea", "tfoot",  "th",       "thead",
                       "title",      "tr",         "track",    "ul",       "wbr",      "xmp"});
        add(kScope, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"});
        add(kListScope, {"ol", "ul"});
        add(kButtonScope, {"button"});
        add(kTableScope, {"html", "table", "template"});
        // An isindex becomes a form that is taken off the stack at once.
        add(kVoid, {"area", "base",  "basefont", "bgsound", "br",   "col",  "embed", "frame",  "hr",    "image",
                    "img",  "input", "isindex",  "keygen",  "link", "meta", "param", "source", "track", "wbr"});
        add(kClosesP,
            {"address",  "article",    "aside",     "blockquote", "center", "details", "dialog", "dir",  "div",    "dl",
             "fieldset", "figcaption", "figure",    "footer",     "header", "hgroup",  "main",   "menu", "nav",    "ol",
             "p",        "section",    "summary",   "ul",         "h1",     "h2",      "h3",     "h4",   "h5",     "h6",
             "pre",      "listing",    "plaintext", "hr",         "xmp",    "li",      "dd",     "dt",   "isindex"});
        add(kBlock,
            {"address",   "article",  "aside",      "blockquote", "center",   "details", "dialog",  "dir",   "div",
             "dl",        "fieldset", "figcaption", "figure",     "footer",   "header",  "hgroup",  "main",  "menu",
             "nav",       "ol",       "p",          "section",    "summary",  "ul",      "h1",      "h2",    "h3",
             "h4",        "h5",       "h6",         "pre",        "listing",  "form",    "li",      "dd",    "dt",
             "plaintext", "table",    "hr",         "base",       "basefont", "bgsound", "link",    "meta",  "noframes",
             "script",    "style",    "template",   "title",      "textarea", "iframe",  "noembed", "html",  "body",
             "head",      "frameset", "caption",    "col",        "colgroup", "tbody",   "td",      "tfoot", "th",
             "thead",     "tr"});
        add(kFormatting,
            {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
        add(kMarker, {"applet", "caption", "marquee", "object", "template", "td", "th"});
        add(kRawText, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"});
        add(kPlainText, {"plaintext"});
        add(kBreakout,
            {"b",     "big",   "blockquote", "body",   "br",   "center", "code",  "dd", "div",  "dl",   "dt",
             "em",    "embed", "h1",         "h2",     "h3",   "h4",     "h5",    "h6", "head", "hr",   "i",
             "img",   "li",    "listing",    "menu",   "meta", "nobr",   "ol",    "p",  "pre",  "ruby", "s",
             "small", "span",  "strong",     "strike", "sub",  "sup",    "table", "tt", "u",    "ul",   "var"});
        add(kHeading, {"h1", "h2", "h3", "h4", "h5", "h6"});
        add(kRoot, {"html", "head", "body"});
        add(kTablePart, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"});
        add(kKeepsLi, {"address", "div", "p"});
        add(kScopedEnd,
            {"address", "article", "aside",    "blockquote", "button", "center",  "details",  "dialog", "dir",
             "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "header",   "hgroup", "listing",
             "main",    "menu",    "nav",      "ol",         "pre",    "section", "summary",  "ul",     "applet",
             "marquee", "object",  "dd",       "dt",         "li",     "p",       "template", "td",     "th",
             "tr",      "tbody",   "thead",    "tfoot",      "table",  "caption", "colgroup"});
        return map;
    }();
    return kinds;
}

std::uint32_t KindOf(std::string_view name) {
    const auto found = Kinds().find(name);
    return found == Kinds().end() ? 0 : found->second;
}

enum class Space : std::uint8_t { Html, Svg, Math };

// The elements of SVG and MathML whose content is HTML again; an annotation only by its encoding.
bool IsIntegrationPoint(Space space, std::string_view name, std::string_view attributes) {
    if (space == Space::Svg) return name == "foreignobject" || name == "desc" || name == "title";
    if (name == "annotation-xml") {
        std::string lower(attributes);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return lower.find("encoding=text/html\n") != std::string::npos ||
               lower.find("encoding=application/xhtml+xml\n") != std::string::npos;
    }
    return name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext";
}

// The tree builder's stack of open elements and its list of formatting elements, as far as they
// decide how deep the tree grows. Every open element knows the nearest element of each bounding
// kind at or below it, so that no tag needs a search of the stack.
class NestingModel {
public:
    explicit NestingModel(std::size_t limit) : limit_(limit) {
        Push("html", Space::Html, KindOf("html"));
        Push("body", Space::Html, KindOf("body"));
    }

    bool TooDeep() const { return tooDeep_; }
    bool FramesetSeen() const { return framesetSeen_; }

    // Answers whether the tag was taken as an HTML element (its raw text then follows).
    bool StartTag(const std::string& name, const std::string& attributes, bool fontBreaksOut, bool selfClosing) {
        if (name == "frameset") {
            // Framesets nest only in one another and end only by their end tags: they count apart.
            framesetSeen_ = true;
            ++framesets_;
            if (open_.size() + framesets_ > limit_) tooDeep_ = true;
            return false;
        }
        const std::uint32_t kind = KindOf(name);
        if (InForeignContent()) {
            if (!(kind & kBreakout) && !(name == "font" && fontBreaksOut)) {
                if (!selfClosing) PushForeign(name, Top().space, attributes);
                return false;
            }
            while (InForeignContent()) Pop();
        }
        if (kind & kRoot) return true;
        const int select = InSelect();
        if (select != kNone) {
            // A select holds options and groups only; it ends where a control or a table part starts.
            const bool tablePart = (kind & kTablePart) || name == "table";
            if (name == "select" || name == "input" || name == "keygen" || name == "textarea" ||
                (tablePart && open_[open_[select].tableScope].name == "table")) {
                PopThrough(select);
                if (name == "select") return false;
            } else if (name == "optgroup" || name == "option") {
                if (Top().name == "option") Pop();
                if (name == "optgroup" && Top().name == "optgroup") Pop();
                Push(name, Space::Html, kind);
                return false;
            } else if (name != "script" && name != "template") {
                return false;
            }
        }
        if (name == "svg" || name == "math") {
            Reconstruct();
            if (!selfClosing) PushForeign(name, name == "svg" ? Space::Svg : Space::Math, attributes);
            return false;
        }
        if (kind & kTablePart) {
            TablePartStart(name, kind);
            return true;
        }
        if (name == "table") {
            // Directly in a table (not in its cell or caption, nor in a template inside it), a table
            // ends the one before.
            const int table = Top().tableScope;
            if (open_[table].name == "table" && std::max({LastOf("td"), LastOf("th"), LastOf("caption")}) < table) {
                PopThrough(table);
            }
        }
        if (name == "li") CloseListItem(LastOf("li"));
        if (name == "dd" || name == "dt") CloseListItem(std::max(LastOf("dd"), LastOf("dt")));
        if (kind & kClosesP) {
            const int paragraph = LastOf("p");
            if (paragraph > Top().buttonScope) PopThrough(paragraph);
        }
        if ((kind & kHeading) && (Top().kind & kHeading)) Pop();
        if (name == "button") {
            const int button = LastOf("button");
            if (button > Top().scope) PopThrough(button);
        }
        if ((name == "option" || name == "optgroup") && Top().name == "option") Pop();
        if (!(kind & kBlock)) Reconstruct();
        if (kind & kVoid) return true;
        Push(name, Space::Html, kind);
        if (kind & kFormatting) AddFormatting(name, attributes);
        return true;
    }

    void EndTag(const std::string& name) {
        if (name == "frameset") {
            if (framesets_ > 0) --framesets_;
            return;
        }
        const std::uint32_t kind = KindOf(name);
        if (InForeignContent()) {
            // Closes the SVG or MathML element of that name above every HTML element.
            const int at = LastOf(name);
            if (at > Top().htmlElement) {
                PopThrough(at);
                return;
            }
        }
        const int select = InSelect();
        if (select != kNone) {
            const bool tablePart = (kind & kTablePart) || name == "table";
            if (name == "select" ||
                (tablePart && open_[open_[select].tableScope].name == "table" && LastOf(name) >= 0)) {
                PopThrough(select);
                if (name == "select") return;
            } else {
                if (name == "optgroup" && Top().name == "option" && open_.size() > 3 &&
                    open_[open_.size() - 2].name == "optgroup") {
                    Pop();
                }
                if ((name == "option" || name == "optgroup") && Top().name == name) Pop();
                if (name != "template") return;
            }
        }
        // A form's end tag takes the form off the stack but leaves what it holds open, so the
        // tree goes on growing below it: the form counts on.
        if ((kind & kRoot) || name == "form" || name == "br") return;
        if (kind & kFormatting) {
            FormattingEnd(name);
        } else if (kind & kHeading) {
            const int heading =
                std::max({LastOf("h1"), LastOf("h2"), LastOf("h3"), LastOf("h4"), LastOf("h5"), LastOf("h6")});
            if (IsHtml(heading) && heading >= Top().scope) PopThrough(heading);
        } else if (kind & kScopedEnd) {
            const int at = LastOf(name);
            const Open& top = Top();
            const int bound = (kind & (kTablePart | kTableScope)) ? top.tableScope
                              : name == "li"                      ? top.listScope
                              : name == "p"                       ? top.buttonScope
                                                                  : top.scope;
            if (IsHtml(at) && at >= bound) PopThrough(at);
        } else {
            OrdinaryEnd(name);
        }
    }

    void Text() {
        if (!InForeignContent()) Reconstruct();
    }

private:
    static constexpr int kNone = -1;

    struct Formatting {
        bool marker = false;
        std::string name;
        std::string attributes;
        int open = kNone;  // its element on the stack
    };
    using FormattingList = std::list<Formatting>;

    struct Open {
        std::string name;
        std::uint32_t kind = 0;
        Space space = Space::Html;
        // The nearest elements at or below this one that bound each search.
        int special = kNone, scope = kNone, listScope = kNone, buttonScope = kNone, tableScope = kNone;
        int listItemStop = kNone, htmlElement = kNone;
        int selectContext = kNone;  // the nearest that is no option or option group
        FormattingList::iterator formatting;
    };

    const Open& Top() const { return open_.back(); }

    // The select whose options are being read, or kNone.
    int InSelect() const {
        const int select = LastOf("select");
        return select != kNone && Top().selectContext == select && open_[select].space == Space::Html ? select : kNone;
    }

    // An end tag by the HTML rules closes only an HTML element; an SVG or MathML one of that name
    // stops it (counting on where the tree builder would look further).
    bool IsHtml(int at) const { return at >= 0 && open_[static_cast<std::size_t>(at)].space == Space::Html; }

    bool InForeignContent() const { return Top().space != Space::Html && !(Top().kind & kIntegration); }

    int LastOf(const std::string& name) const {
        const auto found = positions_.find(name);
        return found == positions_.end() ? kNone : found->second.back();
    }

    void Push(std::string name, Space space, std::uint32_t kind) {
        if (open_.size() + framesets_ >= limit_) {
            tooDeep_ = true;
            return;
        }
        const int at = static_cast<int>(open_.size());
        const Open* below = open_.empty() ? nullptr : &open_.back();
        const auto nearest = [&](bool is, int Open::*field) { return is ? at : below ? below->*field : kNone; };
        Open element;
        element.kind = kind;
        element.space = space;
        element.special = nearest(kind & kSpecial, &Open::special);
        element.scope = nearest(kind & kScope, &Open::scope);
        element.listScope = nearest(kind & (kScope | kListScope), &Open::listScope);
        element.buttonScope = nearest(kind & (kScope | kButtonScope), &Open::buttonScope);
        element.tableScope = nearest(kind & kTableScope, &Open::tableScope);
        element.listItemStop = nearest((kind & kSpecial) && !(kind & kKeepsLi), &Open::listItemStop);
        element.htmlElement = nearest(space == Space::Html, &Open::htmlElement);
        element.selectContext = nearest(name != "option" && name != "optgroup", &Open::selectContext);
        element.formatting = formatting_.end();
        positions_[name].push_back(at);
        element.name = std::move(name);
        open_.push_back(std::move(element));
        if (kind & kMarker) formatting_.push_back(Formatting{true, {}, {}, kNone});
    }

    void PushForeign(const std::string& name, Space space, const std::string& attributes) {
        Push(name, space, IsIntegrationPoint(space, name, attributes) ? kSpecial | kScope | kIntegration : 0);
    }

    void Pop() {
        Open& top = open_.back();
        const auto found = positions_.find(top.name);
        found->second.pop_back();
        if (found->second.empty()) positions_.erase(found);
        if (top.formatting != formatting_.end()) top.formatting->open = kNone;
        const bool marker = top.kind & kMarker;
        open_.pop_back();
        if (marker) ClearToLastMarker();
    }

    // The html and body elements stay.
    void PopThrough(int at) {
        while (static_cast<int>(open_.size()) > std::max(at, 2)) Pop();
    }
    void PopAbove(int at) { PopThrough(at + 1); }

    void CloseListItem(int item) {
        if (item >= 0 && Top().listItemStop == item) PopThrough(item);
    }

    // Cells, rows and sections close the ones before them; outside a table they are dropped.
    void TablePartStart(const std::string& name, std::uint32_t kind) {
        const int table = Top().tableScope;
        if (open_[table].name == "html") return;
        if (open_[table].name == "table") {
            const int cell = std::max(LastOf("td"), LastOf("th"));
            const bool isCell = name == "td" || name == "th";
            if ((isCell || name == "tr") && cell > table) PopThrough(cell);
            if (isCell) {
                const int row = LastOf("tr");
                if (row > table) {
                    PopAbove(row);
                } else {
                    EnsureSection(table);
                    Push("tr", Space::Html, KindOf("tr"));
                }
            } else if (name == "tr") {
                const int row = LastOf("tr");
                if (row > table) PopThrough(row);
                EnsureSection(table);
            } else {
                PopAbove(table);
            }
        }
        Push(name, Space::Html, kind);
    }

    void EnsureSection(int table) {
        const int section = std::max({LastOf("tbody"), LastOf("thead"), LastOf("tfoot")});
        if (section > table) {
            PopAbove(section);
        } else {
            PopAbove(table);
            Push("tbody", Space::Html, KindOf("tbody"));
        }
    }

    // Closes the element unless something special lies above it (an end tag of a special
    // element itself is no exception).
    void OrdinaryEnd(const std::string& name) {
        const int at = LastOf(name);
        if (IsHtml(at) && at >= Top().special) PopThrough(at);
    }

    // A formatting element's end tag closes it when nothing special was opened inside it; when
    // something was, the tree builder moves that part up, which makes nothing deeper.
    void FormattingEnd(const std::string& name) {
        auto entry = formatting_.end();
        for (auto it = formatting_.end(); it != formatting_.begin();) {
            --it;
            if (it->marker) break;
            if (it->name == name) {
                entry = it;
                break;
            }
        }
        if (entry == formatting_.end()) {
            OrdinaryEnd(name);
            return;
        }
        if (entry->open == kNone) {
            formatting_.erase(entry);
            return;
        }
        const int at = entry->open;
        if (at > Top().special) {
            PopThrough(at);
            formatting_.erase(entry);
        }
    }

    void AddFormatting(const std::string& name, const std::string& attributes) {
        if (tooDeep_) return;
        // At most three alike since the last marker: the earliest of them goes.
        int alike = 0;
        std::size_t entries = 0;
        auto earliest = formatting_.end();
        for (auto it = formatting_.end(); it != formatting_.begin();) {
            --it;
            if (it->marker) break;
            // Each of them would be reopened below the next text.
            if (++entries >= limit_) {
                tooDeep_ = true;
                return;
            }
            if (it->name == name && it->attributes == attributes) {
                ++alike;
                earliest = it;
            }
        }
        if (alike >= 3) {
            if (earliest->open != kNone) open_[static_cast<std::size_t>(earliest->open)].formatting = formatting_.end();
            formatting_.erase(earliest);
        }
        formatting_.push_back(Formatting{false, name, attributes, static_cast<int>(open_.size()) - 1});
        open_.back().formatting = std::prev(formatting_.end());
    }

    void ClearToLastMarker() {
        while (!formatting_.empty()) {
            Formatting& last = formatting_.back();
            const bool marker = last.marker;
            if (last.open != kNone) open_[static_cast<std::size_t>(last.open)].formatting = formatting_.end();
            formatting_.pop_back();
            if (marker) return;
        }
    }

    // Formatting elements closed by another element's end are opened again where text follows.
    void Reconstruct() {
        if (formatting_.empty()) return;
        auto entry = std::prev(formatting_.end());
        if (entry->marker || entry->open != kNone) return;
        while (entry != formatting_.begin()) {
            const auto before = std::prev(entry);
            if (before->marker || before->open != kNone) break;
            entry = before;
        }
        for (; entry != formatting_.end(); ++entry) {
            Push(entry->name, Space::Html, KindOf(entry->name));
            if (tooDeep_) return;
            entry->open = static_cast<int>(open_.size()) - 1;
            open_.back().formatting = entry;
        }
    }

    const std::size_t limit_;
    bool tooDeep_ = false;
    bool framesetSeen_ = false;
    std::size_t framesets_ = 0;
    std::vector<Open> open_;
    FormattingList formatting_;
    std::unordered_map<std::string, std::vector<int>> positions_;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One tag as the tokenizer reads it; `end` is npos when the page ends inside it (it is dropped).
struct Tag {
    std::string name;
    std::string attributes;  // "name=value\n" each, as written
    bool fontBreaksOut = false;
    bool selfClosing = false;
    std::size_t end = std::string_view::npos;
};

Tag ReadTag(std::string_view page, std::size_t nameAt) {
    Tag tag;
    std::size_t i = nameAt;
    while (i < page.size() && !IsSpace(page[i]) && page[i] != '/' && page[i] != '>') tag.name += AsciiLower(page[i++]);
    while (i < page.size()) {
        if (IsSpace(page[i])) {
            ++i;
        } else if (page[i] == '>') {
            tag.end = i + 1;
            return tag;
        } else if (page[i] == '/') {
            if (i + 1 < page.size() && page[i + 1] == '>') {
                tag.selfClosing = true;
                tag.end = i + 2;
                return tag;
            }
            ++i;
        } else {
            const std::size_t nameStart = i++;
            while (i < page.size() && !IsSpace(page[i]) && page[i] != '/' && page[i] != '>' && page[i] != '=') ++i;
            std::string name(page.substr(nameStart, i - nameStart));
            std::transform(name.begin(), name.end(), name.begin(), AsciiLower);
            tag.fontBreaksOut |= name == "color" || name == "face" || name == "size";
            while (i < page.size() && IsSpace(page[i])) ++i;
            std::string_view value;
            if (i < page.size() && page[i] == '=') {
                ++i;
                while (i < page.size() && IsSpace(page[i])) ++i;
                if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
                    const std::size_t close = page.find(page[i], i + 1);
                    if (close == std::string_view::npos) return tag;
                    value = page.substr(i + 1, close - i - 1);
                    i = close + 1;
                } else {
                    const std::size_t valueStart = i;
                    while (i < page.size() && !IsSpace(page[i]) && page[i] != '>') ++i;
                    value = page.substr(valueStart, i - valueStart);
                }
            }
            tag.attributes.append(name).append(1, '=').append(value).append(1, '\n');
        }
    }
    return tag;
}

// Where the text of a raw-text element ends: at its end tag, or at the page's end.
std::size_t RawTextEnd(std::string_view page, std::size_t from, std::string_view name) {
    for (std::size_t at = page.find("</", from); at != std::string_view::npos; at = page.find("</", at + 1)) {
        const std::size_t after = at + 2 + name.size();
        if (after >= page.size()) break;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = AsciiLower(page[at + 2 + i]) == name[i];
        if (same && (IsSpace(page[after]) || page[after] == '/' || page[after] == '>')) return at;
    }
    return page.size();
}

// The end of a comment that starts at `from`, past its "<!--".
std::size_t CommentEnd(std::string_view page, std::size_t from) {
    if (page.substr(from, 1) == ">") return from + 1;
    if (page.substr(from, 2) == "->") return from + 2;
    for (std::size_t at = page.find("--", from); at != std::string_view::npos; at = page.find("--", at + 1)) {
        if (page.substr(at + 2, 1) == ">") return at + 3;
        if (page.substr(at + 2, 2) == "!>") return at + 4;
    }
    return page.size();
}

std::size_t PastNextCloseBracket(std::string_view page, std::size_t from) {
    const std::size_t close = page.find('>', from);
    return close == std::string_view::npos ? page.size() : close + 1;
}

}  // namespace

bool HtmlNestsDeeperThan(std::string_view page, std::size_t limit) {
    NestingModel model(limit);
    std::size_t at = 0;
    while (at < page.size() && !model.TooDeep()) {
        const std::size_t open = page.find('<', at);
        if (open != at) model.Text();
        if (open == std::string_view::npos) break;
        const char next = open + 1 < page.size() ? page[open + 1] : '\0';
        if (next == '!' && page.substr(open + 2, 2) == "--") {
            at = CommentEnd(page, open + 4);
        } else if (next == '!' || next == '?') {
            at = PastNextCloseBracket(page, open + 2);
        } else if (next == '/') {
            if (open + 2 < page.size() && IsAsciiLetter(page[open + 2])) {
                const Tag tag = ReadTag(page, open + 2);
                if (tag.end == std::string_view::npos) break;
                model.EndTag(tag.name);
                at = tag.end;
            } else {
                at = PastNextCloseBracket(page, open + 2);
            }
        } else if (IsAsciiLetter(next)) {
            const Tag tag = ReadTag(page, open + 1);
            if (tag.end == std::string_view::npos) break;
            at = tag.end;
            if (!model.StartTag(tag.name, tag.attributes, tag.fontBreaksOut, tag.selfClosing)) continue;
            // Once a frameset may have replaced the body, the tree builder drops every other tag,
            // raw-text ones too: their content is no longer text to pass over.
            if (model.FramesetSeen() && tag.name != "noframes") continue;
            const std::uint32_t kind = KindOf(tag.name);
            if (kind & kPlainText) break;
            if (kind & kRawText) at = RawTextEnd(page, at, tag.name);
        } else {
            model.Text();
            at = open + 1;
        }
    }
    return model.TooDeep();
}

}  // namespace platform
