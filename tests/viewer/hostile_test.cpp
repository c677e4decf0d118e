// Hostile files and faults through the real load: whatever the bytes, the window either shows the file or the
// load's own message, holds whole records only, and stays usable; the store's memory and size limits and a file
// that goes away between the existence test and the read end with their exact messages.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/load_check.h"
#include "runtime/failure.h"
#include "support/failing_growth.h"
#include "tests/viewer/viewer_support.h"
#include "viewer/uTavrinTestAccess.h"
#include "widgets/pagecontrol.h"
#include "widgets/progressbar.h"
#include "widgets/statuspane.h"

using tavrin::test::TempFiles;

namespace
{

using Records = std::vector<std::vector<std::string>>;

const std::string kOutOfMemory =
    "DBISAM Engine Error # 11016 There is insufficient operating system memory available for the current operation";
const std::string kTableFull =
    "DBISAM Engine Error # 9479 The table 'memory.dat' is full and cannot contain any more data";
const std::string kTooManyFields = "DBISAM Engine Error # 9492 Maximum or minimum limits on number of fields, "
                                   "auto-increment field value, or field size exceeded in table 'memory.dat'";

class HostileTest : public testing::Test
{
protected:
    // Loads `bytes`; returns the failure's message, or "" when the load succeeded.
    std::string load(std::string_view bytes) { return tavrin::test::loadBytes(window, files, bytes); }

    std::vector<std::string> fieldNames()
    {
        std::vector<std::string> names;
        for (std::size_t i = 1; i < inside(window).tblData.fieldCount(); ++i)
            names.push_back(inside(window).tblData.field(i).fieldName);
        return names;
    }

    // Every record as its texts after "ID", in table order; "ID" must run 1, 2, 3 ...
    Records records()
    {
        std::int64_t expected = 0;
        for (const std::size_t slot : inside(window).tblData.liveSlots())
            EXPECT_EQ(inside(window).tblData.id(slot), ++expected);
        return tavrin::test::recordTexts(inside(window).tblData, 1);
    }

    // The state every load leaves, whatever happened: clean-up done, no record half-added.
    void expectSound()
    {
        tavrin::test::expectReadCleanedUp(window);
        EXPECT_NE(inside(window).tblData.state(), tavrin::store::TableState::Insert);
    }

    TempFiles files;
    TfmTavrin window;
};

struct HostileCase {
    const char* name;
    std::string csv;
    std::string message; // "" when the load succeeds
    std::vector<std::string> fields;
    Records records;
};

std::string operator""_bytes(const char* text, std::size_t size)
{
    return std::string(text, size);
}

class HostileFileTest : public HostileTest, public testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostileFileTest, ShowsTheFileOrTheLoadsMessage)
{
    const HostileCase& c = GetParam();
    EXPECT_EQ(load(c.csv), c.message);
    expectSound();
    EXPECT_EQ(fieldNames(), c.fields);
    EXPECT_EQ(records(), c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFileTest,
    testing::Values(
        // Bytes 0x80-0xFF are kept byte for byte; 0xFF upper-cases to 0x9F, which may open a name, 0x80 may not.
        HostileCase{"HighBytes",
                    "\xff\x80,\xe9t\xe9\r\n\x80\x81,\xfe\xff\r\n\xa0\xa0,\x9f \r\n",
                    "",
                    {"\xff\x80", "\xe9t\xe9"},
                    {{"\x80\x81", "\xfe\xff"}, {"\xa0\xa0", "\x9f"}}},
        HostileCase{"HighByteOpensAName",
                    "\x80x,y\n1,2\n",
                    "DBISAM Engine Error # 10038 Invalid or duplicate field name '\x80x' specified for table "
                    "'memory.dat'",
                    {},
                    {}},
        // A NUL ends the text: here within the header, so there is no data line.
        HostileCase{"NulInTheHeader", "ab\0c,d\nx,y\n"_bytes, "List index out of bounds (1)", {}, {}},
        HostileCase{"NulAtTheStart", "\0a,b\n1,2\n"_bytes, "", {}, {}},
        // A quote that never closes ends with its line: the commas after it separate values.
        // `5",6"` opens and closes a stretch: one value.
        HostileCase{"UnbalancedQuotesOnEveryLine",
                    "a,\"b\n1,\"2\n\"3,4\n5\",6\"\n",
                    "",
                    {"a", "b"},
                    {{"1", "2"}, {"3", "4"}, {"5,6", ""}}},
        // A line of double quotes only is one empty value: a header of one blank name, two empty records.
        HostileCase{"QuotesOnly", "\"\n\"\"\n\"\"\"\n", "", {"Blank1"}, {{""}, {""}}},
        HostileCase{"TruncatedMidLine", "a,b,c\n1,2,3\n4,5", "", {"a", "b", "c"}, {{"1", "2", "3"}, {"4", "5", ""}}},
        HostileCase{"TruncatedInsideAQuote", "a,b\n1,2\n\"3,4", "", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
        HostileCase{"TruncatedMidDate", "d\n01/01/99\n02/0", "'02/0' is not a valid date", {"d"}, {{"01/01/1999"}}},
        // A line with a value too many stops the load; the line's record is not left half-added.
        HostileCase{"TruncatedIntoTheNextLine",
                    "a,b\n1,2\n3,4,5,6\n7,8\n",
                    "List index out of bounds (3)",
                    {"a", "b"},
                    {{"1", "2"}}},
        HostileCase{"ThousandsOfEmptyLines",
                    "a\n1\n" + std::string(5000, '\n') + "2\r\n" + std::string(3000, '\r'),
                    "",
                    {"a"},
                    {{"1"}, {"2"}}},
        HostileCase{"OnlyEmptyLines", std::string(4000, '\n'), "", {}, {}},
        HostileCase{"EmptyLinesBeforeTheData",
                    "a\n" + std::string(4000, '\n') + "1\n",
                    "List index out of bounds (0)",
                    {},
                    {}}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Random bytes of several kinds: whatever they make of the file, the load ends soundly and the save writes back
// exactly what the table holds.
TEST_F(HostileTest, GarbageLeavesTheWindowSoundAndSavesWhatItHolds)
{
    std::mt19937 random(20010101);
    const std::string alphabets[] = {
        "",                   // every byte
        ",\"\r\n ab\x80\xff", // structure characters and high bytes
        ",,,,\"\"\n01/2:9 ",  // dates, commas and quotes
    };
    for (const std::string& alphabet : alphabets) {
        for (int round = 0; round < 40; ++round) {
            std::string bytes(1 + random() % 3000, '\0');
            for (char& byte : bytes)
                byte = alphabet.empty() ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
            SCOPED_TRACE(testing::Message() << "alphabet " << &alphabet - alphabets << " round " << round);
            // The load fuzz target's rules are the oracle.
            tavrin::fuzz::checkLoad(window, bytes, [](const std::string& fault) { ADD_FAILURE() << fault; });
        }
    }
}

TEST_F(HostileTest, AHundredThousandColumnsFailPromptly)
{
    std::string header;
    std::string line;
    for (int i = 0; i < 100'000; ++i) {
        header += (i ? ",c" : "c") + std::to_string(i);
        line += i ? ",v" : "v";
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(load(header + "\n" + line + "\n"), kTooManyFields);
    // The names are checked for duplicates in one pass, not pair by pair (which took seconds in a release build and
    // minutes under the sanitizers).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    expectSound();
    EXPECT_FALSE(inside(window).tblData.active());
}

// Lets the store's array growth fail from a point on; lets it succeed again however the test ends.
class FailingGrowth
{
public:
    explicit FailingGrowth(std::size_t allowed) { tavrin::store::testing::failAllocationsAfter(allowed); }
    ~FailingGrowth() { tavrin::store::testing::stopFailingAllocations(); }
    FailingGrowth(const FailingGrowth&) = delete;
    FailingGrowth& operator=(const FailingGrowth&) = delete;
};

// Memory running out at any growth of the store's arrays during a load. The load takes room for the whole file
// before its first record, so in practice that is where it runs out; whatever the point, the message is the
// store's and the table holds whole records only, a leading run of the file's. (A post that fails part-way is
// covered by the store's own tests.)
TEST_F(HostileTest, MemoryExhaustedWhileLoadingKeepsTheRecordsPostedSoFar)
{
    constexpr int kLines = 3000;
    std::string csv = "text,n\n";
    Records all;
    for (int i = 0; i < kLines; ++i) {
        const std::string text = std::to_string(i) + std::string(90, 'x');
        csv += text + "," + std::to_string(i) + "\n";
        all.push_back({text, std::to_string(i)});
    }

    int failures = 0;
    for (std::size_t allowed = 0; allowed < 40; ++allowed) {
        SCOPED_TRACE(testing::Message() << allowed << " growths allowed");
        std::string message;
        {
            const FailingGrowth failing(allowed);
            message = load(csv);
        }
        expectSound();
        const Records rows = records();
        if (message.empty()) {
            EXPECT_EQ(rows, all);
            break;
        }
        ++failures;
        ASSERT_EQ(message, kOutOfMemory);
        EXPECT_TRUE(inside(window).tblData.active());
        ASSERT_LE(rows.size(), all.size());
        EXPECT_EQ(rows, Records(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(rows.size())));
    }
    EXPECT_GT(failures, 0);

    // Once memory can be had again the same file loads whole.
    ASSERT_EQ(load(csv), "");
    EXPECT_EQ(records(), all);
}

TEST_F(HostileTest, AFullTableKeepsTheEarlierRecordsWhole)
{
    // One text column and one date column: a record takes 9 + 102 + 5 = 116 bytes.
    const std::string csv = "t,d\na,01/01/99\nb,02/01/99\nc,03/01/99\nd,04/01/99\ne,05/01/99\n";
    const Records all = {
        {"a", "01/01/1999"}, {"b", "02/01/1999"}, {"c", "03/01/1999"}, {"d", "04/01/1999"}, {"e", "05/01/1999"}};
    struct Case {
        const char* name;
        tavrin::store::Limits limits;
        std::size_t kept;
    };
    const tavrin::store::Limits defaults;
    const Case cases[] = {
        {"three records", {.maxRecords = 3}, 3},
        {"no record", {.maxRecords = 0}, 0},
        {"bytes for two records", {.maxTableBytes = 2 * 116}, 2},
        {"bytes for two and a half", {.maxTableBytes = 2 * 116 + 58}, 2},
        {"exactly all", {.maxRecords = 5}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inside(window).tblData.setLimits(c.limits);
        EXPECT_EQ(load(csv), c.kept < all.size() ? kTableFull : "");
        expectSound();
        EXPECT_EQ(records(), Records(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.kept)));
    }
    inside(window).tblData.setLimits(defaults);
}

// A file that passes the existence test and is gone, or cannot be read, when the read comes: the open's pending
// messages are handled in between, which is where the change is made.
TEST_F(HostileTest, AFileThatTurnsUnreadableBeforeTheReadCannotBeOpened)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        bool needsPermissions;
    };
    const Case cases[] = {
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }, false},
        {"replaced by a folder",
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         },
         false},
        {"made unreadable", [](const std::string& path) { ::chmod(path.c_str(), 0); }, true},
    };
    ASSERT_EQ(load("a\n1\n"), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Permissions do not stop the superuser.
        if (c.needsPermissions && ::geteuid() == 0)
            continue;
        const std::string path = files.write(std::string(c.name) + ".csv", "b\n2\n");
        QTimer::singleShot(0, [change = c.change, path] { change(path); });
        try {
            inside(window).OpenFile(path);
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& failure) {
            EXPECT_EQ(std::string(failure.what()), "Cannot open file " + path);
        }
        expectSound();
        EXPECT_FALSE(inside(window).tblData.active());
        EXPECT_EQ(inside(window).pcTavrin->activePage(), inside(window).tsData);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The window goes on working.
    inside(window).OpenFile(files.write("after.csv", "c\n3\n"));
    EXPECT_EQ(records(), (Records{{"3"}}));
}

// Counters such as the blank-name counter raise a failure instead of wrapping.
TEST(HostileBounds, CheckedArithmeticFailsInsteadOfWrapping)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::size_t kSizeMax = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(tavrin::checkedAdd<std::int32_t>(kMax - 1, 1), kMax);
    EXPECT_EQ(tavrin::checkedMul<std::size_t>(kSizeMax / 2, 2), kSizeMax - 1);
    const std::function<void()> overflows[] = {
        [] { tavrin::checkedAdd<std::int32_t>(kMax, 1); },
        [] { tavrin::checkedAdd<std::int32_t>(kMin, -1); },
        [] { tavrin::checkedAdd<std::size_t>(kSizeMax, 1); },
        [] { tavrin::checkedMul<std::size_t>(kSizeMax / 2 + 1, 2); },
    };
    for (const auto& overflow : overflows) {
        try {
            overflow();
            ADD_FAILURE() << "no failure";
        } catch (const tavrin::Failure& failure) {
            EXPECT_STREQ(failure.what(), "Integer overflow");
        }
    }
}

} // namespace
