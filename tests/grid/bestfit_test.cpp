// Best fit: the widest cell text (plus 16 in the leftmost column) or the caption, plus twice the width of "0"; the
// caption keeps room for the sort marker.
#include <random>
#include <string>

#include "gridtest.h"

#include "grid/celltext.h"
#include "grid/textwidth.h"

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
    GridHeader* header() const { return static_cast<GridHeader*>(grid.view()->header()); }
    void fitAll()
    {
        for (int i = 0; i < grid.columnCount(); ++i)
            grid.bestFit(grid.column(i));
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
        EXPECT_EQ(grid.view()->header()->sectionSize(columnNamed(c.column)->index() + 1), c.expected);
    }
}

TEST_F(BestFitTest, LeftmostIsTheFirstColumnShownAndClosedGroupsAreMeasured)
{
    load({{"Res"}, {"Name"}}, {{"a", "Wide wide wide text"}, {"b", "x"}});
    grid.dropColumnOnHeader(columnNamed("Name"), 0);
    grid.dropColumnOnGroupPanel(columnNamed("Res"), 0); // groups start closed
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
    grid.bestFit(column);
    ASSERT_GT(c("Earliest Start Date"), w("Earliest Start Date") + 2 * z()) << "the marker needs more than the margin";
    EXPECT_EQ(column->width(), c("Earliest Start Date"));
    EXPECT_EQ(header()->shownCaption(section), "Earliest Start Date") << "unsorted";
    grid.clickHeader(column, false);
    EXPECT_EQ(header()->shownCaption(section), "Earliest Start Date") << "sorted, at its best-fit width";
    // Narrower, a sorted caption is cut short before the marker; an unsorted one is left to the header.
    column->setWidth(c("Earliest Start Date") - 10);
    const QString cut = header()->shownCaption(section);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LE(w(cut), w("Earliest Start Date") - 10);
    grid.clickHeader(columnNamed("ID"), false);
    EXPECT_EQ(header()->shownCaption(section), "Earliest Start Date");
}

TEST_F(BestFitTest, DraggingAnEdgeStopsAtTheMinimumWidth)
{
    load({{"Name"}}, {{"a"}});
    grid.view()->header()->resizeSection(2, 5);
    EXPECT_EQ(columnNamed("Name")->width(), 20);
    grid.view()->header()->resizeSection(2, 77);
    EXPECT_EQ(columnNamed("Name")->width(), 77);
}

} // namespace
} // namespace tavrin::grid::test
