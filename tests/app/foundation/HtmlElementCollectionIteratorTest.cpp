/*
 * Walks element collections with HtmlElementCollectionIterator and checks order, equality and how
 * the walk reacts when the collection changes under it. The fixture offers a parsed page with
 * three paragraphs and a ChangingCollection whose items the tests set, often borrowing those
 * paragraphs. WalkIds runs a whole loop from a collection to a default-made end iterator, and the
 * item counter shows when the iterator really asks the collection.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/foundation/HtmlElementCollectionIterator.h"
#include "platform/html/HtmlDocument.h"

namespace {

// A collection the test changes while it is walked; `onItem` runs at every item call.
class ChangingCollection : public IHTMLElementCollection {
public:
    std::int32_t length() const override { return static_cast<std::int32_t>(items.size()); }

    // The hook runs before the range check, so a change it makes to `items` already decides the
    // answer of this same call. An index out of range gives null.
    TComInterface<IHTMLElement> item(std::int32_t index) const override {
        ++itemCalls;
        if (onItem) onItem(index);
        return index >= 0 && index < length() ? items[static_cast<std::size_t>(index)] : nullptr;
    }

    std::vector<TComInterface<IHTMLElement>> items;
    std::function<void(std::int32_t)> onItem;
    mutable int itemCalls = 0;
};

class HtmlElementCollectionIteratorTest : public testing::Test {
protected:
    // The paragraphs a, b and c.
    TComInterface<IHTMLElement> Paragraph(std::int32_t index) { return page->body()->children()->item(index); }

    // `end` is tied to no collection. A null element is written as "-", and each element that is
    // not null is dereferenced twice, so `onItem` runs twice for it.
    std::vector<std::wstring> WalkIds(const TComInterface<IHTMLElementCollection>& collection) {
        std::vector<std::wstring> ids;
        for (HtmlElementCollectionIterator it(collection), end; it != end; ++it)
            ids.push_back(*it ? (*it)->id() : L"-");
        return ids;
    }

    TComInterface<IHTMLDocument2> page = platform::ParseHtml("<body><p id=a><p id=b><p id=c></body>");
    std::shared_ptr<ChangingCollection> collection = std::make_shared<ChangingCollection>();
};

TEST_F(HtmlElementCollectionIteratorTest, WalksInOrder) {
    EXPECT_EQ(WalkIds(page->body()->children()), (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

TEST_F(HtmlElementCollectionIteratorTest, AnEmptyCollectionIsAtItsEndAtOnce) {
    EXPECT_TRUE(HtmlElementCollectionIterator(collection) == HtmlElementCollectionIterator());
    EXPECT_TRUE(WalkIds(collection).empty());
    // The end is found from the length alone, without asking for an item.
    EXPECT_EQ(collection->itemCalls, 0);
}

TEST_F(HtmlElementCollectionIteratorTest, Equality) {
    collection->items = {Paragraph(0), Paragraph(1)};
    auto other = std::make_shared<ChangingCollection>();
    other->items = collection->items;

    HtmlElementCollectionIterator first(collection), second(collection), end;
    EXPECT_TRUE(first == second);
    ++second;
    EXPECT_TRUE(first != second);
    EXPECT_TRUE(first != end);
    // The same position in two collections is not equal, even though both hold the same elements.
    EXPECT_TRUE(HtmlElementCollectionIterator(collection) != HtmlElementCollectionIterator(other));

    ++first;
    ++first;
    // Position 2 has reached the length 2, which makes it equal to the default-made end from
    // either side.
    EXPECT_TRUE(first == end);
    EXPECT_TRUE(end == first);
    EXPECT_TRUE(end == HtmlElementCollectionIterator());

    // Two walks over different collections differ even when both are done.
    HtmlElementCollectionIterator otherDone(other);
    ++otherDone;
    ++otherDone;
    // Equality is therefore not transitive here: both finished walks equal `end` but not each
    // other.
    EXPECT_TRUE(otherDone == end);
    EXPECT_TRUE(first != otherDone);
}

TEST_F(HtmlElementCollectionIteratorTest, AChangingCollectionMovesTheEnd) {
    collection->items = {Paragraph(0), Paragraph(1)};
    collection->onItem = [&](std::int32_t index) {
        // The size check lets the item be added once, although WalkIds reads index 0 twice.
        if (index == 0 && collection->items.size() == 2) collection->items.push_back(Paragraph(2));
    };
    EXPECT_EQ(WalkIds(collection), (std::vector<std::wstring>{L"a", L"b", L"c"}));

    collection->items = {Paragraph(0), Paragraph(1), Paragraph(2)};
    collection->onItem = [&](std::int32_t index) {
        // After the cut the length is 1, so the step to position 1 already meets the end.
        if (index == 0) collection->items.resize(1);
    };
    EXPECT_EQ(WalkIds(collection), (std::vector<std::wstring>{L"a"}));
}

TEST_F(HtmlElementCollectionIteratorTest, AnItemThatIsNoElementReadsEmpty) {
    // A null in the middle does not end the walk; only the length does.
    collection->items = {Paragraph(0), nullptr, Paragraph(2)};
    EXPECT_EQ(WalkIds(collection), (std::vector<std::wstring>{L"a", L"-", L"c"}));
}

TEST_F(HtmlElementCollectionIteratorTest, EveryDereferenceAsksAgain) {
    collection->items = {Paragraph(0), Paragraph(1)};
    HtmlElementCollectionIterator it(collection);
    const TComInterface<IHTMLElement> once = *it;
    const TComInterface<IHTMLElement> twice = *it;
    EXPECT_EQ(collection->itemCalls, 2);
    EXPECT_EQ(once, twice);
    EXPECT_EQ(once, Paragraph(0));

    collection->items[0] = Paragraph(1);
    EXPECT_EQ(*it, Paragraph(1));
    ++it;
    // Three dereferences made three calls, so the step forward itself asked for no item.
    EXPECT_EQ(collection->itemCalls, 3);
    EXPECT_EQ(*it, Paragraph(1));
}

}  // namespace
