#include "recorder/amf/AMFDump.h"

#include "platform/text/Format.h"

namespace flash {
namespace {

void Dump(std::string& out, const AMFValue& value, int level);

struct Dumper {
    using result_type = void;
    std::string& out;
    int level;

    void operator()(double number) const { out += "(double) " + platform::Format("%g", number); }
    void operator()(const std::string& text) const { out += "(string) \"" + text + "\""; }
    void operator()(bool flag) const { out += flag ? "(bool) true" : "(bool) false"; }

    void operator()(const AMFArray& array) const {
        Open("(array)");
        for (std::size_t i = 0; i < array.size(); ++i) {
            out.append(level + 1, '\t') += "[" + std::to_string(i) + "] ";
            Dump(out, array[i], level + 1);
            out += '\n';
        }
        Close();
    }

    void operator()(const AMFObject& object) const {
        Open("(object)");
        for (const auto& [name, member] : object) {
            out.append(level + 1, '\t') += name + " -> ";
            Dump(out, member, level + 1);
            out += '\n';
        }
        Close();
    }

    void Open(const char* kind) const {
        out += kind;
        out += '\n';
        out.append(level, '\t') += "{\n";
    }
    void Close() const { out.append(level, '\t') += "}"; }
};

void Dump(std::string& out, const AMFValue& value, int level) {
    if (value.IsNull()) {
        out += "(null)";
        return;
    }
    boost::apply_visitor(Dumper{out, level}, value.Get());
}

}  // namespace

std::string DumpAMFValue(const AMFValue& value) {
    std::string out;
    Dump(out, value, 0);
    return out;
}

}  // namespace flash
