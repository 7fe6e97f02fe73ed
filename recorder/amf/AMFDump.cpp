/*
 * Turns an AMF value into indented text. Both entry points start the same recursive function at
 * level 0, one with no practical limit, the other with the caller's. Null is handled apart; other
 * kinds go to a visitor, which calls back into the recursion for array elements and object
 * members. The output string is the only progress state: its size decides when to stop.
 */
#include "recorder/amf/AMFDump.h"

#include <algorithm>
#include <string_view>

#include "platform/text/Format.h"

namespace flash {
namespace {

void Dump(std::string& out, std::size_t limit, const AMFValue& value, int level);

// Every piece goes through Put, which stops at the limit; loops stop once it is reached.
struct Dumper {
    using result_type = void;
    std::string& out;
    std::size_t limit;
    int level;

    bool Full() const { return out.size() >= limit; }
    // With limit 10 and 8 bytes in out, the piece is cut to 2 bytes. Once out is at or past the
    // limit the count is 0, since min keeps the subtraction from wrapping. The cut counts bytes
    // and can split a UTF-8 character.
    void Put(std::string_view piece) const { out.append(piece.substr(0, limit - std::min(limit, out.size()))); }
    void Indent(int depth) const { Put(std::string(static_cast<std::size_t>(depth), '\t')); }

    void operator()(double number) const { Put("(double) " + platform::Format("%g", number)); }
    void operator()(const std::string& text) const {
        Put("(string) \"");
        Put(text);
        Put("\"");
    }
    void operator()(bool flag) const { Put(flag ? "(bool) true" : "(bool) false"); }

    void operator()(const AMFArray& array) const {
        Open("(array)");
        for (std::size_t i = 0; i < array.size() && !Full(); ++i) {
            Indent(level + 1);
            Put("[" + std::to_string(i) + "] ");
            Dump(out, limit, array[i], level + 1);
            Put("\n");
        }
        Close();
    }

    void operator()(const AMFObject& object) const {
        Open("(object)");
        for (auto member = object.begin(); member != object.end() && !Full(); ++member) {
            Indent(level + 1);
            Put(member->first);
            Put(" -> ");
            Dump(out, limit, member->second, level + 1);
            Put("\n");
        }
        Close();
    }

    void Open(const char* kind) const {
        Put(kind);
        Put("\n");
        // The kind continues the caller's line, after "[0] " or "name -> ", so only the braces are
        // indented.
        Indent(level);
        Put("{\n");
    }
    void Close() const {
        Indent(level);
        Put("}");
    }
};

void Dump(std::string& out, std::size_t limit, const AMFValue& value, int level) {
    if (out.size() >= limit) return;
    // Get dereferences the pointer, so null must be caught before the visitor runs.
    if (value.IsNull()) {
        Dumper{out, limit, level}.Put("(null)");
        return;
    }
    boost::apply_visitor(Dumper{out, limit, level}, value.Get());
}

}  // namespace

std::string DumpAMFValue(const AMFValue& value) {
    std::string out;
    Dump(out, std::string::npos, value, 0);
    return out;
}

void AppendAMFDump(std::string& out, const AMFValue& value, std::size_t limit) { Dump(out, limit, value, 0); }

}  // namespace flash
