/*
 * Pins down how AMFValue behaves as a handle onto a shared variant and how its dumps read. Most
 * values are built with the Make helpers and checked through three kinds of access: the As
 * accessors throw on the wrong type, operator[] works on objects, and the Safe readers fall back
 * to an empty string or false. One test encodes a member into a ByteBuffer to see its bytes, and
 * the trace test reads back a scratch file named by an environment variable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/debug/DebugTrace.h"
#include "recorder/amf/AMFCodec.h"
#include "recorder/amf/AMFDump.h"
#include "tests/support/ScratchFolder.h"

using namespace flash;

namespace {

TEST(AMFValueTest, CopiesShareOneVariant) {
    AMFValue number = MakeNumber(3);
    AMFValue copy = number;
    copy = "text";
    EXPECT_EQ(number.AsString(), "text") << "every copy sees the assignment";

    // Sharing begins only once there is a value, so copying a null leaves two independent nulls.
    AMFValue null;
    AMFValue other = null;
    other = "own";
    EXPECT_TRUE(null.IsNull()) << "a null value gets a variant of its own";

    AMFValue array = MakeArray({});
    AMFValue alias = array;
    alias.AsArray().push_back(MakeBool(true));
    EXPECT_EQ(array.AsArray().size(), 1u);
}

TEST(AMFValueTest, StrictAccessorsRaiseBadGet) {
    EXPECT_THROW(AMFValue().AsNumber(), boost::bad_get);
    EXPECT_THROW(MakeString("1").AsNumber(), boost::bad_get);
    EXPECT_THROW(MakeNumber(1).AsObject(), boost::bad_get);
    EXPECT_EQ(MakeNumber(2.5).AsNumber(), 2.5);
    // The length is passed because a string built from the bare literal would stop at the NUL and
    // lose the b.
    EXPECT_EQ(MakeString(std::string("a\0b", 3)).AsString(), std::string("a\0b", 3));
}

TEST(AMFValueTest, MemberAccess) {
    AMFValue object = MakeObject({{"code", MakeString("NetStream.Play.Start")}});
    const AMFValue& readOnly = object;
    EXPECT_TRUE(readOnly["missing"].IsNull());
    EXPECT_EQ(object.AsObject().size(), 1u) << "reading does not insert";
    EXPECT_EQ(readOnly["code"].AsString(), "NetStream.Play.Start");

    // Merely naming a member through the non-const operator inserts it as null, so the size goes
    // from 1 to 2. The const overload above answers null and leaves the object alone.
    object["added"];
    EXPECT_EQ(object.AsObject().size(), 2u);
    object["name"] = "value";
    EXPECT_EQ(readOnly["name"].AsString(), "value");

    ByteBuffer buffer;
    WriteAMFValue(buffer, object["added"]);
    EXPECT_EQ(buffer.Data, (std::vector<std::uint8_t>{0x05})) << "an added member is written as null";

    // Both overloads refuse anything but an object. A null is refused too: it does not turn into
    // an object when a member is named.
    for (AMFValue other : {AMFValue(), MakeArray({}), MakeNumber(1)}) {
        const AMFValue& constOther = other;
        try {
            other["x"];
            ADD_FAILURE();
        } catch (const EAMFError& e) {
            EXPECT_STREQ(e.what(), "operator[] not supported.");
        }
        EXPECT_THROW(constOther["x"], EAMFError);
    }
}

TEST(AMFValueTest, LenientReadersTraceWhatTheyCannotRead) {
    const ScratchFolder folder;
    const std::string trace = folder / "trace";
    // Set before the first reader runs and unset before the file is read. Of the four calls only
    // the two that meet a wrong type write a line, hence no third line.
    setenv(platform::kTraceFileVariable, trace.c_str(), 1);
    EXPECT_EQ(SafeString(MakeString("s")), "s");
    EXPECT_TRUE(SafeBool(MakeBool(true)));
    EXPECT_EQ(SafeString(MakeNumber(1)), "");
    EXPECT_FALSE(SafeBool(AMFValue()));
    unsetenv(platform::kTraceFileVariable);
    std::ifstream file(trace);
    std::string first, second, third;
    std::getline(file, first);
    std::getline(file, second);
    EXPECT_TRUE(first.ends_with("] [AMF] SafeString FAILED.")) << first;
    EXPECT_TRUE(second.ends_with("] [AMF] SafeBool FAILED.")) << second;
    EXPECT_FALSE(std::getline(file, third));
}

TEST(AMFValueTest, Dumps) {
    const std::pair<AMFValue, std::string> cases[] = {
        {AMFValue(), "(null)"},
        {MakeString("a\"b"), "(string) \"a\"b\""},
        {MakeNumber(3191), "(double) 3191"},
        {MakeNumber(1500000), "(double) 1.5e+06"},
        {MakeNumber(0.1), "(double) 0.1"},
        {MakeBool(false), "(bool) false"},
        {MakeArray({}), "(array)\n{\n}"},
        {MakeObject({{"level", MakeString("status")}, {"code", MakeString("c")}}),
         "(object)\n{\n\tcode -> (string) \"c\"\n\tlevel -> (string) \"status\"\n}"},
        {MakeArray({MakeBool(true), MakeObject({{"o", MakeArray({AMFValue()})}})}),
         "(array)\n{\n\t[0] (bool) true\n\t[1] (object)\n\t{\n\t\to -> (array)\n\t\t{\n\t\t\t[0] "
         "(null)\n\t\t}\n\t}\n}"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(DumpAMFValue(value), text);
        // Cut short, the dump is the same text up to the limit, after what the line held.
        for (std::size_t limit = 1; limit <= text.size() + 2; ++limit) {
            // The limit counts the whole string, including the character already in it. For
            // "(null)" a limit of 1 appends nothing, 3 gives "<(n", and 7 is the first that holds
            // the full dump.
            std::string out = "<";
            AppendAMFDump(out, value, limit);
            EXPECT_EQ(out, ("<" + text).substr(0, limit)) << text << " to " << limit;
        }
    }
}

}  // namespace
