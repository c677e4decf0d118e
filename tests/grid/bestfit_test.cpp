// Best fit: the widest cell text (plus 16 in the leftmost column) or the caption, plus twice the width of "0"; the
// caption keeps room for the sort marker.
#include <random>
#include <string>

#include "gridtest.h"

#include "grid/celltext.h"
#include "grid/textwidth.h"
#include "grid/widestcells.h"
#include "runtime/dates.h"

#include <QFontMetrics>

namespace tavrin::grid::test
{
namespace
{

class BestFitTest : public GridTest
{
protected:
    int z() const { return QFontMetrics(grid.font()).horizontalAdvance("0"); }
    int w(const QString& text) const { return QFontMetrics(grid.font()).horizontalAdvance(text); }
    // The width of the caption with room for the marker.
    int c(const QString& caption) const { return header()->fitWidth(caption); }
    GridHeader* header() const { return static_cast<GridHeader*>(access.view()->header()); }
    // All columns at once, as the window fits them after an open.
    void fitAll()
    {
        std::vector<GridColumn*> columns;
        for (int i = 0; i < grid.columnCount(); ++i)
            columns.push_back(grid.column(i));
        grid.bestFit(columns);
    }
};

TEST_F(BestFitTest, MeterAgreesWithTheFontEngine)
{
    // Texts like the schedule's, kerning pairs ("AV", "To", "Wa", "yy"), blanks, and bytes outside ASCII.
    const char* samples[] = {"1-AAA",
                             "Splined Shaft",
                             "000100FGH",
                             " Rough Turn Diameter",
                             "Bracket, Left",
                             "Pin 5\" Long",
                             "Machining Centre",
                             "07/02/01",
                             "10/02/01 02:55",
                             "AVATAR To Wa yy",
                             "LT-Fy.V,",
                             "",
                             " ",
                             "1234567890",
                             "caf\xc3\xa9",
                             "\x80\x93x",
                             "tab\there"};
    for (const int pixels : {11, 13, 16}) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(pixels);
        const TextWidthMeter meter(font);
        const QFontMetrics metrics(font);
        for (const char* sample : samples) {
            SCOPED_TRACE(std::string(sample) + " at " + std::to_string(pixels));
            EXPECT_EQ(meter.width(std::string_view(sample)), metrics.horizontalAdvance(displayString(sample)));
        }
        // Text shown as Windows-1252, and UTF-8 text measured twice (the second time from memory).
        std::mt19937 random(static_cast<unsigned>(pixels));
        for (int i = 0; i < 300; ++i) {
            std::string text;
            for (int n = static_cast<int>(random() % 12); n > 0; --n)
                text.push_back(static_cast<char>(32 + random() % 224));
            SCOPED_TRACE(text);
            EXPECT_EQ(meter.width(text), metrics.horizontalAdvance(displayString(text)));
        }
        EXPECT_EQ(meter.width(std::string_view("caf\xc3\xa9")), metrics.horizontalAdvance(QStringLiteral("caf\u00e9")));
        const auto date = meter.piece("10/02/01");
        const auto time = meter.piece("02:55");
        EXPECT_EQ(meter.joinedWidth(date, ' ', time), metrics.horizontalAdvance("10/02/01 02:55"));
    }
}

// Measuring each distinct text once, by block of rows, and date-times by the class of their time of day must give
// what asking the font engine for every cell's text gives, under any format settings and font.
TEST_F(BestFitTest, WidestCellsAreTheWidestOfEveryCellMeasured)
{
    std::mt19937 random(15);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* texts[] = {"Saw",
                           "CMM",
                           "Machining Centre",
                           "1-AAA",
                           "1-AAB",
                           "000100FGH",
                           "000100FGI",
                           " Rough Turn Diameter",
                           " Rough Turn Diametex",
                           "Rough Turn Diameter, long text",
                           "Rough Turn WWWmeter, long text",
                           "WWWWW",
                           "iiiii",
                           "To Wa AV",
                           "12345678901234567",
                           "12345678901234568",
                           "caf\xc3\xa9 au lait",
                           "\x80\x93 quoted",
                           "x",
                           ""};
    // Dates near each other, and far apart (past the flat table of days), at midnight or any second.
    const auto randomDay = [&] {
        return pick(4) == 0 ? encodeDate(1 + pick(9999), 1, 1) + pick(365) : encodeDate(2001, 1, 1) + pick(800);
    };
    std::vector<std::vector<std::string>> records;
    for (int i = 0; i < 5000; ++i) {
        const DayNumber day = randomDay();
        const DateTimeMs stamp = static_cast<DateTimeMs>(randomDay()) * kMsPerDay +
                                 (pick(5) == 0 ? 0 : static_cast<DateTimeMs>(pick(86'400)) * 1000);
        // A second date and date-time field with other values: fields of one kind share what they measure.
        const DayNumber otherDay = randomDay();
        const DateTimeMs otherStamp = static_cast<DateTimeMs>(randomDay()) * kMsPerDay + pick(86'400) * 1000;
        records.push_back({texts[pick(std::size(texts))], std::to_string(pick(100'000)),
                           pick(10) == 0 ? "" : formatDate(day, formatSettings()),
                           pick(10) == 0 ? "" : formatDateTime(stamp, formatSettings()),
                           formatDate(otherDay, formatSettings()), formatDateTime(otherStamp, formatSettings())});
    }
    load({{"Text"},
          {"Number"},
          {"Due", FieldType::Date},
          {"When", FieldType::DateTime},
          {"Start", FieldType::Date},
          {"Ends", FieldType::DateTime}},
         records);
    // Deleted records among the rows' slots, whose values stay stored.
    for (std::size_t slot = 3; slot < records.size(); slot += 7)
        table.deleteRecord(slot);
    std::vector<std::uint32_t> rows;
    for (std::size_t slot = records.size(); slot-- > 0;)
        if (table.isLive(slot))
            rows.push_back(static_cast<std::uint32_t>(slot));
    const std::vector<int> fields = {0, 1, 2, 3, 4, 5, 6, -1};

    struct Case {
        const char* name;
        const char* date;
        const char* time;
        const char* am;
        const char* pm;
        int pixels;
    };
    const Case cases[] = {
        {"the defaults", "dd/mm/yyyy", "hh:nn:ss", "AM", "PM", 11},
        {"short fields, twelve hours", "d/m/yy", "h:n:s ampm", "am", "pm", 11},
        {"literals", "yyyy-mm-dd", "hh\"h\"nn", "AM", "PM", 13},
        {"long day names of the hour", "m/d/yyyy", "h:nn:ss ampm", "Morning", "Evening", 16},
        // Not printable ASCII around the digits: every time of day is measured for itself.
        {"bytes outside ASCII", "dd.mm.yyyy", "hh:nn ampm", "\xe5\x8d\x88\xe5\x89\x8d", "\xe5\x8d\x88\xe5\x90\x8e", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatSettings settings;
        settings.shortDateFormat = c.date;
        settings.longTimeFormat = c.time;
        settings.timeAMString = c.am;
        settings.timePMString = c.pm;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(c.pixels);
        const QFontMetrics metrics(font);
        const TextWidthMeter meter(font);
        // Every cell's width, from the font engine.
        std::vector<std::vector<int>> cellWidths(records.size(), std::vector<int>(fields.size(), 0));
        std::vector<int> expected(fields.size(), 0);
        for (const std::uint32_t slot : rows) {
            const std::string cells[] = {std::to_string(table.id(slot)),
                                         std::string(table.text(1, slot)),
                                         std::string(table.text(2, slot)),
                                         table.isNull(3, slot) ? "" : formatDate(table.date(3, slot), settings),
                                         table.isNull(4, slot) ? "" : formatDateTime(table.dateTime(4, slot), settings),
                                         formatDate(table.date(5, slot), settings),
                                         formatDateTime(table.dateTime(6, slot), settings)};
            for (std::size_t k = 0; k < std::size(cells); ++k) {
                cellWidths[slot][k] = metrics.horizontalAdvance(displayString(cells[k]));
                expected[k] = std::max(expected[k], cellWidths[slot][k]);
            }
        }
        EXPECT_EQ(widestCells(table, rows, fields, meter, settings), expected);
        // Pairs of rows, where what the first leaves remembered must not stand in for the second.
        for (int i = 0; i < 300; ++i) {
            const std::uint32_t pair[] = {rows[static_cast<std::size_t>(pick(static_cast<int>(rows.size())))],
                                          rows[static_cast<std::size_t>(pick(static_cast<int>(rows.size())))]};
            std::vector<int> wider(fields.size(), 0);
            for (std::size_t k = 0; k + 1 < fields.size(); ++k)
                wider[k] = std::max(cellWidths[pair[0]][k], cellWidths[pair[1]][k]);
            ASSERT_EQ(widestCells(table, pair, fields, meter, settings), wider) << pair[0] << " then " << pair[1];
        }
    }
}

TEST_F(BestFitTest, LiberationDigitsStandForEachOther)
{
    // The shortcuts for numbers and times of day are only taken when this holds; the font the grid uses allows them.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    const TextWidthMeter meter(font);
    EXPECT_TRUE(meter.digitsInterchangeable(" :/-.APMapm"));
    EXPECT_FALSE(meter.digitsInterchangeable("\x80")) << "only printable ASCII neighbours are known";
    EXPECT_FALSE(meter.digitsInterchangeable("\t"));
}

TEST_F(BestFitTest, WidthsFollowTheRule)
{
    load({{"Name"}, {"E"}, {"Long caption, empty column"}, {"Due", FieldType::Date}, {"When", FieldType::DateTime}},
         {{"Machining Centre", "", "", "07/02/2001", "10/02/2001 02:55"},
          {"Saw", "", "", "", "10/02/2001"},
          {"WWW", "", "", "28/12/2001", ""}});
    fitAll();
    struct Case {
        const char* column;
        int expected;
    };
    const Case cases[] = {
        // The leftmost column measures 16 more per row.
        {"ID", std::max(w("1") + 16 + 2 * z(), c("ID"))},
        {"Name", std::max(w("Machining Centre") + 2 * z(), c("Name"))},
        // An empty column is as wide as its caption and the marker, at least 20.
        {"E", std::max(c("E"), 20)},
        {"Long caption, empty column", c("Long caption, empty column")},
        {"Due", std::max(w("28/12/2001") + 2 * z(), c("Due"))},
        {"When", std::max(w("10/02/2001 02:55:00") + 2 * z(), c("When"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(columnNamed(c.column)->width(), c.expected);
        EXPECT_EQ(access.view()->header()->sectionSize(columnNamed(c.column)->index() + 1), c.expected);
    }
}

TEST_F(BestFitTest, LeftmostIsTheFirstColumnShownAndClosedGroupsAreMeasured)
{
    load({{"Res"}, {"Name"}}, {{"a", "Wide wide wide text"}, {"b", "x"}});
    access.dropColumnOnHeader(columnNamed("Name"), 0);
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0); // groups start closed
    fitAll();
    EXPECT_EQ(columnNamed("Name")->width(), w("Wide wide wide text") + 16 + 2 * z());
    EXPECT_EQ(columnNamed("ID")->width(), std::max(w("1") + 2 * z(), c("ID")));
    EXPECT_EQ(columnNamed("Res")->width(), std::max(w("a") + 2 * z(), c("Res")));
}

TEST_F(BestFitTest, NoRowsMeasuresCaptionsOnly)
{
    load({{"Name"}}, {{"A much longer text than the caption"}}, "RecordID");
    fitAll();
    EXPECT_EQ(columnNamed("ID")->width(), std::max(w("ID") + 2 * z(), c("ID"))); // no 16 without rows
    EXPECT_EQ(columnNamed("Name")->width(), std::max(w("Name") + 2 * z(), c("Name")));
}

TEST_F(BestFitTest, TheCaptionIsNeverDrawnUnderTheSortMarker)
{
    load({{"Earliest Start Date"}}, {{"15/10/2001"}});
    GridColumn* column = columnNamed("Earliest Start Date");
    const int section = column->index() + 1;
    access.bestFit(column);
    ASSERT_GT(c("Earliest Start Date"), w("Earliest Start Date") + 2 * z()) << "the marker needs more than the margin";
    EXPECT_EQ(column->width(), c("Earliest Start Date"));
    EXPECT_EQ(DataGridTestAccess::shownCaption(header(), section), "Earliest Start Date") << "unsorted";
    access.clickHeader(column, false);
    EXPECT_EQ(DataGridTestAccess::shownCaption(header(), section), "Earliest Start Date")
        << "sorted, at its best-fit width";
    // Narrower, a sorted caption is cut short before the marker; an unsorted one is left to the header.
    column->setWidth(c("Earliest Start Date") - 10);
    const QString cut = DataGridTestAccess::shownCaption(header(), section);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LE(w(cut), w("Earliest Start Date") - 10);
    access.clickHeader(columnNamed("ID"), false);
    EXPECT_EQ(DataGridTestAccess::shownCaption(header(), section), "Earliest Start Date");
}

TEST_F(BestFitTest, DraggingAnEdgeStopsAtTheMinimumWidth)
{
    load({{"Name"}}, {{"a"}});
    access.view()->header()->resizeSection(2, 5);
    EXPECT_EQ(columnNamed("Name")->width(), 20);
    access.view()->header()->resizeSection(2, 77);
    EXPECT_EQ(columnNamed("Name")->width(), 77);
}

} // namespace
} // namespace tavrin::grid::test
