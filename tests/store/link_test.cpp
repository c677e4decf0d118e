// The link to the controls: nested suspension tells the observers once, and only when something changed
// meanwhile; open and close tell them unless the link is suspended, and a deletion is told at once.

#include "storetest.h"

#include "store/table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tavrin::store::test
{
namespace
{

// Records what a table tells its observers: each tableChanged becomes "open" or "closed" from the
// table's state at that moment, and each recordDeleted becomes "deleted" and the slot. The Link
// fixture attaches one Recorder before creating memory.dat and detaches it in TearDown before the
// base teardown runs. The tests drive open, close, posts, deletions and nested
// disableControls/enableControls and compare the list of events.
class Recorder : public TableObserver
{
public:
    void tableChanged(Table& table) override { events.push_back(table.active() ? "open" : "closed"); }
    void recordDeleted(Table&, std::size_t slot) override { events.push_back("deleted " + std::to_string(slot)); }
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

class Link : public StoreTest
{
protected:
    void SetUp() override
    {
        table.addObserver(&recorder);
        defineTable(table, "memory.dat", {{"a", FieldType::String}});
        table.createTable();
    }
    void TearDown() override
    {
        table.removeObserver(&recorder);
        StoreTest::TearDown();
    }
    Recorder recorder;
};

TEST_F(Link, OpenAndCloseTellWhenNotSuspended)
{
    table.open();
    table.open(); // already open: nothing
    add({"x"});   // a post outside a suspension is told too
    table.close();
    table.close(); // already closed: nothing
    // The post is told as a change while open, so it shows as a second "open". The repeated open
    // and close tell nothing.
    EXPECT_EQ(recorder.events, (Events{"open", "open", "closed"}));
}

TEST_F(Link, NestedSuspensionTellsOnceAtTheEnd)
{
    table.disableControls();
    table.disableControls();
    table.open();
    add({"x"});
    table.close();
    table.open();
    table.enableControls();
    // Suspensions nest: one enable leaves the link still disabled, with nothing told.
    EXPECT_TRUE(table.controlsDisabled());
    EXPECT_TRUE(recorder.events.empty());
    table.enableControls();
    EXPECT_FALSE(table.controlsDisabled());
    // The last enable tells once, with the state at that moment: open, although the table was
    // closed meanwhile.
    EXPECT_EQ(recorder.events, (Events{"open"}));

    table.enableControls(); // one too many: ignored
    EXPECT_FALSE(table.controlsDisabled());
    EXPECT_EQ(recorder.events.size(), 1u);
}

TEST_F(Link, ASuspensionTellsOnlyWhatChangedMeanwhile)
{
    // Only a posted record or a close and reopen counts as a change. Visiting the records or
    // cancelling an insert does not.
    const struct {
        const char* what;
        std::function<void()> meanwhile;
        Events told;
    } cases[] = {
        {"nothing", [] {}, {}},
        {"the records visited, as a save does",
         [&] {
             for (table.first(); !table.eof(); table.next()) {
             }
         },
         {}},
        {"a record begun and cancelled",
         [&] {
             table.insert();
             table.cancel();
         },
         {}},
        {"a record added", [&] { add({"y"}); }, {"open"}},
        {"closed and opened again",
         [&] {
             table.close();
             table.open();
         },
         {"open"}},
    };
    table.open();
    add({"x"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.events.clear();
        table.disableControls();
        c.meanwhile();
        table.enableControls();
        EXPECT_EQ(recorder.events, c.told);
    }
}

TEST_F(Link, DeletionIsToldAtOnceEvenWhileSuspended)
{
    table.open();
    table.disableControls();
    add({"x"});
    add({"y"});
    table.deleteRecord(1);
    // The deletion is told at once despite the suspension. The two adds are told only as one
    // change when the suspension ends.
    EXPECT_EQ(recorder.events, (Events{"open", "deleted 1"}));
    table.enableControls();
    EXPECT_EQ(recorder.events, (Events{"open", "deleted 1", "open"}));
}

TEST_F(Link, AnObserverMayLeaveWhileTold)
{
    class Leaving : public TableObserver
    {
    public:
        void tableChanged(Table& table) override
        {
            ++calls;
            table.removeObserver(this);
        }
        void recordDeleted(Table&, std::size_t) override {}
        int calls = 0;
    } leaving;
    table.addObserver(&leaving);
    table.addObserver(&leaving); // added once only
    table.open();
    table.close();
    // The observer removes itself during its first call and hears nothing more, while the recorder
    // still gets both events.
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(recorder.events, (Events{"open", "closed"}));
}

} // namespace
} // namespace tavrin::store::test
