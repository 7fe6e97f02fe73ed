/*
 * Checks that TStringList calls OnChange once for each change, and not when a call changes nothing
 * or is refused, and that SetCommaText splits text by its quoting rules. The handlers count the
 * calls or note the list's size at each one.
 */
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vcl/StringList.h"

namespace {

TEST(StringListTest, TellsItsOwnerOfEveryChange) {
    TStringList list;
    std::vector<int> counts;
    list.OnChange = [&] { counts.push_back(list.Count()); };
    EXPECT_EQ(list.Add("a"), 0);
    EXPECT_EQ(list.Add("b"), 1);
    list.Delete(0);
    EXPECT_EQ(list[0], "b");
    TStringList other;
    other.Add("x");
    other.Add("y");
    other.Add("z");
    list.Assign(other);
    list.Clear();
    list.Clear();  // nothing to clear: no change
    // Two adds give 1 and 2 and the delete gives 1. Assign reports its three items as one change,
    // 3, and only the first Clear adds a 0.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 3, 0}));
}

TEST(StringListTest, DeletingOutsideTheListRaisesAndChangesNothing) {
    TStringList list;
    list.Add("a");
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    EXPECT_THROW(list.Delete(1), std::out_of_range);
    EXPECT_THROW(list.Delete(-1), std::out_of_range);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(changes, 0);
}

TEST(StringListTest, ACommaTextIsSplitByTheVclRules) {
    using Items = std::vector<AnsiString>;
    struct Case {
        const char* text;
        Items items;
    };
    // Inside quotes a doubled quote stands for one. Outside them blanks split like commas, a
    // closing quote ends its item even without a separator, and a comma at the end adds an empty
    // item.
    const Case cases[] = {
        {R"("a""b",c)", {"a\"b", "c"}},
        {"a b", {"a", "b"}},
        {R"("http://a.test/x?a=1,2","t i,t""le")", {"http://a.test/x?a=1,2", "t i,t\"le"}},
        {"  a ,\t b\n,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {R"("a"b,c)", {"a", "b", "c"}},
        {R"("open, quote)", {"open, quote"}},
        {R"("")", {""}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        // Shows that the new text replaces the list instead of being added to it; even an empty
        // text is then a real change.
        list.Add("before");
        int changes = 0;
        list.OnChange = [&] { ++changes; };
        list.SetCommaText(c.text);
        EXPECT_EQ(list.Strings(), c.items);
        EXPECT_EQ(changes, 1);
    }
}

}  // namespace
