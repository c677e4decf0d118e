// Records: numbering by "ID", deletion, the cursor and the record count over live records, the adding state, the
// limits tested at posting and memory exhaustion.

#include "storetest.h"

#include "store/table.h"
#include "support/failing_growth.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::store::test
{
namespace
{

// Tests a table's records: IDs handed out in order and never reused, deletion by slot with the
// cursor moving to a neighbour, and eof past the last record. It also covers what posts or drops a
// pending insert, the state each operation needs, and the full-table check at default and injected
// limits. One test feeds the same lines through insert/setText/post and through appendRecord and
// requires identical messages, states and values. The last two make allocations fail and check
// that a post or reserve fails with the memory message and leaves the table usable.
const std::string kFull = "DBISAM Engine Error # 9479 The table 'memory.dat' is full and cannot contain any more data";
const std::string kNoMemory =
    "DBISAM Engine Error # 11016 There is insufficient operating system memory available for the current operation";

// Walks from first to eof collecting each record's ID. This moves the cursor and, as
// LeavingTheAddingState shows, settles a pending insert.
std::vector<std::int64_t> visitIds(Table& table)
{
    std::vector<std::int64_t> ids;
    for (table.first(); !table.eof(); table.next())
        ids.push_back(table.id(table.currentSlot()));
    return ids;
}

std::vector<std::string> visitTexts(Table& table)
{
    std::vector<std::string> texts;
    for (table.first(); !table.eof(); table.next())
        texts.push_back(table.displayText(1, table.currentSlot()));
    return texts;
}

class Records : public StoreTest
{
};

TEST_F(Records, NumberedInOrderAndNeverReused)
{
    createOpen({{"a", FieldType::String}});
    EXPECT_TRUE(visitIds(table).empty());
    add({"one"});
    add({"two"});
    add({"three"});
    EXPECT_EQ(visitIds(table), (std::vector<std::int64_t>{1, 2, 3}));

    // deleteRecord takes a slot, so IDs go through slotOfId first.
    table.deleteRecord(static_cast<std::size_t>(table.slotOfId(3)));
    table.deleteRecord(static_cast<std::size_t>(table.slotOfId(1)));
    add({"four"});
    // ID 3 was the highest and is deleted, yet the new record gets 4: a number is never handed out
    // twice.
    EXPECT_EQ(visitIds(table), (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(visitTexts(table), (std::vector<std::string>{"two", "four"}));
    EXPECT_EQ(table.recordCount(), 2u);
    // slotCount still counts the slots of deleted records; only live ones are visited, counted or
    // listed.
    EXPECT_EQ(table.slotCount(), 4u);
    EXPECT_EQ(table.liveSlots(), (std::vector<std::size_t>{1, 3}));
    // slotOfId gives -1 for deleted IDs, IDs never given, zero and negatives.
    for (const auto& [id, slot] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, -1}, {1, -1}, {2, 1}, {3, -1}, {4, 3}, {5, -1}, {-7, -1}})
        EXPECT_EQ(table.slotOfId(id), slot) << "ID " << id;
    // Slot 0 holds an already deleted record, so deleting it again fails.
    EXPECT_EQ(messageOf<Failure>([&] { table.deleteRecord(0); }), "Record not found");

    table.deleteRecord(1);
    table.deleteRecord(3);
    EXPECT_EQ(table.recordCount(), 0u);
    EXPECT_TRUE(visitIds(table).empty());
    // With every record deleted the counter still goes on: the next ID is 5.
    add({"five"});
    EXPECT_EQ(visitIds(table), (std::vector<std::int64_t>{5}));
}

TEST_F(Records, DeletingTheCurrentRecordMovesToItsNeighbour)
{
    createOpen({{"a", FieldType::String}});
    for (const char* value : {"1", "2", "3"})
        add({value});
    // Slots 0, 1 and 2 hold IDs 1, 2 and 3. Deleting the current first record moves to the next,
    // ID 2. Deleting slot 2 (ID 3) while on it moves back to ID 2, and deleting that leaves eof.
    table.first();
    table.deleteRecord(0);
    EXPECT_EQ(table.id(table.currentSlot()), 2);
    table.next();
    table.deleteRecord(2);
    EXPECT_EQ(table.id(table.currentSlot()), 2);
    table.deleteRecord(1);
    EXPECT_TRUE(table.eof());
}

TEST_F(Records, MovingBeyondTheLastRecordStaysOnIt)
{
    createOpen({{"a", FieldType::String}});
    for (const char* value : {"1", "2", "3"})
        add({value});
    table.deleteRecord(2);
    table.first();
    table.next();
    EXPECT_FALSE(table.eof());
    // Past the last live record eof is set, but the cursor stays on that record however often next
    // is called; first clears eof.
    for (int moves = 0; moves < 2; ++moves) {
        table.next();
        EXPECT_TRUE(table.eof());
        EXPECT_EQ(table.id(table.currentSlot()), 2);
    }
    table.first();
    EXPECT_FALSE(table.eof());
    EXPECT_EQ(table.id(table.currentSlot()), 1);
}

TEST_F(Records, LeavingTheAddingState)
{
    createOpen({{"a", FieldType::String}});
    add({"kept"});

    // Cancelled or closed while adding: dropped, and its number is not used up.
    table.insert();
    table.setText(1, "cancelled");
    table.cancel();
    EXPECT_EQ(table.state(), TableState::Browse);
    table.insert();
    table.setText(1, "closed");
    table.close();
    table.open();
    EXPECT_EQ(visitTexts(table), (std::vector<std::string>{"kept"}));

    // Moving to the first record posts a record whose fields were set, after the others; it was not counted.
    table.insert();
    // Setting the ID field to null counts as setting a field, so the record is kept. While pending
    // it is not in recordCount.
    table.setNull(0);
    table.setText(1, "half");
    EXPECT_EQ(table.recordCount(), 1u);
    // visitIds calls first, which posts the pending record as ID 2, the number the dropped inserts
    // left unused.
    EXPECT_EQ(visitIds(table), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(table.displayText(1, 1), "half");
    EXPECT_EQ(table.state(), TableState::Browse);

    // ... and drops one that nothing was set in.
    table.insert();
    // An insert with nothing set is dropped by the first() in visitIds, so no ID 3 appears.
    EXPECT_EQ(visitIds(table), (std::vector<std::int64_t>{1, 2}));

    // Inserting again while adding completes the first record the same way.
    table.insert();
    table.setText(1, "first");
    table.insert();
    table.setText(1, "second");
    table.post();
    EXPECT_EQ(visitTexts(table), (std::vector<std::string>{"kept", "half", "first", "second"}));
}

TEST_F(Records, OperationsNeedTheRightState)
{
    struct Case {
        const char* label;
        bool open;
        void (*work)(Table&);
        const char* message;
    };
    const Case cases[] = {
        {"insert when closed", false, [](Table& t) { t.insert(); },
         "Cannot perform this operation on a closed dataset"},
        {"first when closed", false, [](Table& t) { t.first(); }, "Cannot perform this operation on a closed dataset"},
        {"set when closed", false, [](Table& t) { t.setText(1, "x"); },
         "Cannot perform this operation on a closed dataset"},
        {"post when browsing", true, [](Table& t) { t.post(); }, "Dataset not in edit or insert mode"},
        {"set when browsing", true, [](Table& t) { t.setNull(1); }, "Dataset not in edit or insert mode"},
    };
    defineTable(table, "memory.dat", {{"a", FieldType::String}});
    table.createTable();
    // Each case closes or opens the table first, so closed cases meet a closed table and the
    // others a table browsing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.open)
            table.open();
        else
            table.close();
        EXPECT_EQ(messageOf<Failure>([&] { c.work(table); }), c.message);
    }
    table.close();
    // A closed table reports eof and no records.
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.recordCount(), 0u);
    table.cancel(); // nothing to cancel: no failure
}

TEST_F(Records, TableFullAtTheDefaultLimits)
{
    // 642 text columns make a record of 65,493 bytes: 30,537 of them fit in 2,000,000,000 bytes.
    createOpen(textColumns(642));
    // 30,537 × 65,493 = 1,999,959,741 bytes fit, and one more record would make 2,000,025,234.
    // setNull(0) marks each record as set so post stores it.
    for (int i = 0; i < 30'537; ++i) {
        table.insert();
        table.setNull(0);
        table.post();
    }
    table.insert();
    table.setText(642, "last");
    // The refused post leaves the record pending in Insert, and the count stays at what fitted.
    EXPECT_EQ(messageOf<EngineError>([&] { table.post(); }), kFull);
    EXPECT_EQ(table.recordCount(), 30'537u);
    EXPECT_EQ(table.state(), TableState::Insert);
}

TEST_F(Records, TableFullAtInjectedLimits)
{
    struct Case {
        const char* label;
        Limits limits;
        std::size_t fit;
    };
    // One text column: 9 + 102 = 111 bytes a record.
    const Case cases[] = {
        {"record count",
         {.maxFields = 1024, .maxRecordSize = 65535, .maxRecords = 3, .maxTableBytes = 2'000'000'000},
         3},
        {"table bytes, exact", {.maxFields = 1024, .maxRecordSize = 65535, .maxRecords = 100, .maxTableBytes = 222}, 2},
        {"table bytes, one short",
         {.maxFields = 1024, .maxRecordSize = 65535, .maxRecords = 100, .maxTableBytes = 221},
         1},
    };
    // At 111 bytes a record, a limit of 222 table bytes takes exactly two records and 221 only
    // one; the record-count limit stops at 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        table.setLimits(c.limits);
        createOpen({{"a", FieldType::String}});
        for (std::size_t i = 0; i < c.fit; ++i)
            add({"x"});
        EXPECT_EQ(messageOf<EngineError>([&] { add({"y"}); }), kFull);
        EXPECT_EQ(table.recordCount(), c.fit);
        // Runs the fixture's teardown between cases, before memory.dat is created again.
        TearDown();
    }
}

TEST_F(Records, InjectedLimitsAtCreation)
{
    // The ID field and three columns make four fields, over the limit of three; the message is
    // compared only up to its number.
    table.setLimits({.maxFields = 3, .maxRecordSize = 119, .maxRecords = 10, .maxTableBytes = 1000});
    defineTable(table, "memory.dat", {{"a", FieldType::String}, {"b", FieldType::Date}, {"c", FieldType::Date}});
    EXPECT_EQ(messageOf<EngineError>([&] { table.createTable(); }).substr(0, 27), "DBISAM Engine Error # 9492 ");
    defineTable(table, "memory.dat", {{"a", FieldType::String}, {"b", FieldType::DateTime}});
    EXPECT_EQ(messageOf<EngineError>([&] { table.createTable(); }),
              "DBISAM Engine Error # 9477 Maximum record size exceeded in table 'memory.dat'"); // 9 + 102 + 9 = 120
    // A Date takes 5 bytes against a DateTime's 9, so 116 is within 119 where 120 was not.
    defineTable(table, "memory.dat", {{"a", FieldType::String}, {"b", FieldType::Date}});       // 116
    table.createTable();
}

TEST_F(Records, AppendRecordStoresWhatTheSteppedRoadStores)
{
    // One table filled line by line through insert / setText / post and a second through appendRecord: the same
    // values, the same failures at the same values, the same records kept and the table browsing afterwards.
    const std::vector<Column> columns = {{"t", FieldType::String}, {"d", FieldType::Date}, {"s", FieldType::DateTime}};
    const std::string longText(150, 'x');
    std::vector<std::vector<std::string>> lines = {
        {"plain", "07/02/01", "10/02/01 02:55"},
        {"  lead and trail  ", "", ""},
        {"   ", "1/2/2001", "1/2/2001"},
        {longText, "29/02/00", "01/01/99 3 PM"},
        {"short line"},
        {},
        {"bad date", "abc", "10/02/01"},
        {"blank date", " ", ""},
        {"bad stamp", "07/02/01", "10/02/01 25:00"},
        {longText.substr(0, 99) + "  ", "31/12/99", "31/12/99 23:59:59"},
    };
    // A fixed seed gives the same 2,000 random lines on every run. Each has 0 to 3 values of 0 to
    // 39 characters, drawn from digits, date and time separators, a blank and two letters.
    std::mt19937 random(15);
    const std::string alphabet = "0123456789/: xA";
    for (int i = 0; i < 2000; ++i) {
        std::vector<std::string> line(random() % 4);
        for (std::string& value : line) {
            // Every length up to two and a half blocks of 16 bytes, however the text is copied.
            const std::size_t length = random() % 40;
            for (std::size_t k = 0; k < length; ++k)
                value += alphabet[random() % alphabet.size()];
        }
        lines.push_back(line);
    }

    // Each value read straight into its column where the record's room is there beforehand (reserved, or left
    // from growing), the long road where it is not or a limit is near: the same either way.
    struct Setup {
        std::size_t reserved;
        Limits limits;
    };
    // The setups are no reserve, one reserved record per line, the same under a 700-record limit,
    // and a 90,000-byte table limit. Together they compare the direct road and the long road and
    // both full-table refusals.
    const std::vector<Setup> setups = {
        {0, {}},
        {lines.size(), {}},
        {lines.size(), {.maxRecords = 700}},
        {0, {.maxTableBytes = 90000}},
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.reserved);
        Table stepped;
        stepped.setLimits(setup.limits);
        defineTable(stepped, "stepped.dat", columns);
        stepped.createTable();
        stepped.open();
        table.setLimits(setup.limits);
        createOpen(columns);
        if (setup.reserved != 0)
            table.reserve(setup.reserved, 1000);
        for (const std::vector<std::string>& line : lines) {
            // On failure the stepped table cancels its pending record before the message is taken.
            // The test expects appendRecord to leave the same state and current slot, checked just
            // below.
            const std::string steppedMessage = messageOf<Failure>([&] {
                try {
                    tavrin::test::addRecord(stepped, line);
                } catch (...) {
                    stepped.cancel();
                    throw;
                }
            });
            const std::vector<std::string_view> views(line.begin(), line.end());
            std::string message = messageOf<Failure>([&] { table.appendRecord(views); });
            // The tables differ only in name, so table's message has memory.dat (10 characters)
            // swapped for stepped.dat before the messages are compared.
            if (const std::size_t name = message.find("memory.dat"); name != std::string::npos)
                message.replace(name, 10, "stepped.dat");
            EXPECT_EQ(message, steppedMessage);
            EXPECT_EQ(table.state(), stepped.state());
            EXPECT_EQ(table.currentSlot(), stepped.currentSlot());
        }
        ASSERT_EQ(table.slotCount(), stepped.slotCount());
        EXPECT_EQ(table.textBytes(), stepped.textBytes());
        // Every slot from 0 to slotCount is compared on nullness and display text for fields 1 to
        // 3.
        for (std::size_t slot = 0; slot < table.slotCount(); ++slot) {
            for (std::size_t field = 1; field <= columns.size(); ++field) {
                EXPECT_EQ(table.isNull(field, slot), stepped.isNull(field, slot));
                EXPECT_EQ(table.displayText(field, slot), stepped.displayText(field, slot));
            }
        }
        // Four values for three columns make appendRecord throw std::out_of_range.
        EXPECT_THROW(table.appendRecord(std::vector<std::string_view>(4)), std::out_of_range);
        stepped.close();
        stepped.deleteTable();
        table.close();
        table.deleteTable();
    }
}

class MemoryExhaustion : public StoreTest
{
protected:
    // Allocations are let through again even when a test stops early, so no later test inherits
    // failing memory.
    void TearDown() override
    {
        testing::stopFailingAllocations();
        StoreTest::TearDown();
    }
};

TEST_F(MemoryExhaustion, FailsThePostAndKeepsTheRecordsPostedSoFar)
{
    createOpen({{"a", FieldType::String}, {"b", FieldType::Date}, {"c", FieldType::DateTime}});
    add({"one", "01/01/2000", ""});
    add({"two", "", "02/01/2000 10:00"});
    testing::failAllocationsAfter(0);
    std::size_t posted = 2;
    std::string message;
    // Posts until one fails; the 100,000 cap ends the loop should memory never run out.
    while (message.empty() && posted < 100'000) {
        try {
            add({"r" + std::to_string(posted + 1), "03/01/2000", "03/01/2000"});
            ++posted;
        } catch (const EngineError& error) {
            message = error.what();
        }
    }
    EXPECT_EQ(message, kNoMemory);
    // The failed record took neither a count nor a slot, and the records before it are intact.
    EXPECT_EQ(table.recordCount(), posted);
    EXPECT_EQ(table.slotCount(), posted);
    EXPECT_EQ(table.displayText(1, 0), "one");
    EXPECT_EQ(table.displayText(3, 1), "02/01/2000 10:00:00");
    EXPECT_EQ(table.displayText(1, posted - 1), "r" + std::to_string(posted));

    // Once memory can be had again the failed record posts under the next number.
    testing::stopFailingAllocations();
    // The failed post left the record pending, so post alone stores it, as ID posted + 1.
    table.post();
    EXPECT_EQ(table.id(table.currentSlot()), static_cast<std::int64_t>(posted + 1));
    EXPECT_EQ(table.displayText(1, posted), "r" + std::to_string(posted + 1));
}

TEST_F(MemoryExhaustion, FailsTheReserveHint)
{
    createOpen({{"a", FieldType::String}});
    testing::failAllocationsAfter(0);
    // A reserve far beyond what can be had fails with the memory message; afterwards a smaller
    // reserve and a post both work.
    EXPECT_EQ(messageOf<EngineError>([&] { table.reserve(1'000'000, 20'000'000); }), kNoMemory);
    testing::stopFailingAllocations();
    table.reserve(1'000, 20'000);
    add({"x"});
    EXPECT_EQ(table.recordCount(), 1u);
}

} // namespace
} // namespace tavrin::store::test
