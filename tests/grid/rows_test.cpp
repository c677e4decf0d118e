// The rows as the user meets them: one selected row that is the focused one, a focused row after every
// rebuild, group rows and the indicator painted wherever the rows are scrolled, cut UTF-8 text.
#include "gridtest.h"

#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

namespace tavrin::grid::test
{
namespace
{

using Rows = std::vector<std::string>;

class RowsTest : public GridTest
{
protected:
    void show()
    {
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        QApplication::processEvents();
    }
    // The selected rows; the selection holds whole rows.
    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex& index : access.view()->selectionModel()->selectedRows())
            rows.push_back(index.row());
        return rows;
    }
    QPoint rowCentre(int row) const
    {
        return access.view()->visualRect(access.view()->model()->index(row, 1)).center();
    }
};

TEST_F(RowsTest, TheSelectionIsAlwaysTheFocusedRow)
{
    load({{"Res"}}, {{"Saw"}, {"Lathe"}, {"Saw"}});
    show();
    QWidget* viewport = access.view()->viewport();
    const QPoint below(rowCentre(0).x(), viewport->height() - 5);
    ASSERT_FALSE(access.view()->indexAt(below).isValid());
    struct Step {
        const char* what;
        QPoint pos;
        Qt::KeyboardModifiers modifiers;
        int focused;
    };
    const Step steps[] = {
        {"click a row", rowCentre(1), {}, 1},
        {"click below the last row", below, {}, 1},
        {"Ctrl+click the selected row", rowCentre(1), Qt::ControlModifier, 1},
        {"Ctrl+click another row", rowCentre(2), Qt::ControlModifier, 2},
        {"Shift+click another row", rowCentre(0), Qt::ShiftModifier, 0},
        {"Ctrl+click below the last row", below, Qt::ControlModifier, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        QTest::mouseClick(viewport, Qt::LeftButton, step.modifiers, step.pos);
        EXPECT_EQ(access.focusedRow(), step.focused);
        EXPECT_EQ(selectedRows(), (std::vector<int>{step.focused}));
    }
    // Ctrl+Space on the focused row does not take it out of the selection either.
    QTest::keyClick(access.view(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0}));
    // Columns made anew over the rows (the next open, the key field already set) join the selected row.
    createColumns();
    EXPECT_EQ(access.focusedRow(), 0);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0}));
}

TEST_F(RowsTest, SomeRowIsFocusedAfterEveryRebuild)
{
    load({{"Res"}, {"Name"}}, {{"Saw", "a"}, {"Lathe", "b"}, {"Saw", "c"}, {"Lathe", "d"}});
    show();
    const auto focusedText = [&] {
        const int row = access.focusedRow();
        if (row < 0)
            return std::string("none");
        return access.isGroupRow(row) ? "[" + access.groupRowText(row).toStdString() + "]"
                                      : access.cellText(row, columnNamed("ID")->index()).toStdString();
    };
    EXPECT_EQ(focusedText(), "1") << "rows taken";

    access.setFocusedRow(2);
    access.clickHeader(columnNamed("Name"), false);
    EXPECT_EQ(focusedText(), "3") << "a sort keeps the record";

    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    EXPECT_EQ(shown("ID"), (Rows{"[Res : Lathe]", "[Res : Saw]"}));
    EXPECT_EQ(focusedText(), "[Res : Saw]") << "grouping: the group holding the record";

    access.dropColumnOnGroupPanel(columnNamed("Name"), 1);
    EXPECT_EQ(focusedText(), "[Res : Saw]") << "a second level with a group row focused";

    grid.fullExpand();
    access.setFocusedRow(1); // Name : b
    ASSERT_EQ(focusedText(), "[Name : b]");
    access.dropColumnOnHeader(columnNamed("Name"), 1);
    EXPECT_EQ(focusedText(), "[Res : Lathe]") << "ungrouping the inner level with an inner group row focused";

    access.dropColumnOnHeader(columnNamed("Res"), 1);
    EXPECT_EQ(focusedText(), "2") << "ungrouping with a group row focused: its first record";

    // Ctrl+Del empties a group: the row where the record stood is focused, and Ctrl+Del works at once.
    access.dropColumnOnGroupPanel(columnNamed("Name"), 0);
    grid.fullExpand();
    ASSERT_EQ(shown("ID"), (Rows{"[Name : a]", "1", "[Name : b]", "2", "[Name : c]", "3", "[Name : d]", "4"}));
    for (const char* expected : {"3", "4"}) {
        access.setFocusedRow(3);
        access.deleteRecordAt(3);
        EXPECT_EQ(focusedText(), expected);
    }
    access.setFocusedRow(3);
    QString seen;
    answerMessageBox(QMessageBox::Ok, &seen);
    QTest::keyClick(access.view(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(shown("ID"), (Rows{"[Name : a]", "1"}));
    EXPECT_EQ(focusedText(), "1");
}

TEST_F(RowsTest, GroupRowsAndTheIndicatorStayInViewScrolledRight)
{
    std::vector<TestField> fields{{"Res"}};
    for (int i = 0; i < 12; ++i)
        fields.push_back({"Wide column " + std::to_string(i)});
    load(fields, {{"Saw"}, {"Lathe"}});
    grid.resize(300, 200);
    show();
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    grid.fullExpand();
    access.setFocusedRow(0);
    QScrollBar* bar = access.view()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    // Painted first, then scrolled in steps, as the user drags the bar.
    QApplication::processEvents();
    const auto rowHeight = [&] { return access.view()->visualRect(access.view()->model()->index(1, 1)).height(); };
    const int heightBefore = rowHeight();
    for (int value = 0; value <= bar->maximum(); value += 40) {
        bar->setValue(std::min(value + 40, bar->maximum()));
        QApplication::processEvents();
    }

    // Laid out again while scrolled: the rows keep their height whichever columns are in view.
    grid.fullCollapse();
    grid.fullExpand();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_EQ(rowHeight(), heightBefore);
    // What the screen shows (the window's backing store): scrolling moves pixels that were painted before.
    QWidget* viewport = access.view()->viewport();
    const QImage image =
        grid.screen()
            ->grabWindow(grid.winId(), viewport->mapTo(&grid, QPoint(0, 0)).x(),
                         viewport->mapTo(&grid, QPoint(0, 0)).y(), viewport->width(), viewport->height())
            .toImage();
    const QPalette& palette = access.view()->palette();
    // Pixels of a row, between two x, that are not the background's colour.
    const auto inkPixels = [&](int row, int left, int right, QColor background) {
        const QRect rect = access.view()->visualRect(access.view()->model()->index(row, 0));
        int count = 0;
        for (int y = rect.top() + 1; y < rect.bottom() - 1; ++y)
            for (int x = left; x < right; ++x)
                count += image.pixel(x, y) != background.rgb();
        return count;
    };
    // Row 0 (focused) has the indicator at the left edge, row 2 none; past the glyph both read their text.
    const int indicatorEnd = GridView::kIndicatorWidth - 1;
    EXPECT_GT(inkPixels(0, 0, indicatorEnd, palette.color(QPalette::Highlight)), 10);
    EXPECT_EQ(inkPixels(2, 0, indicatorEnd, palette.color(QPalette::Base)), 0);
    const int textStart = GridView::kIndicatorWidth + 16;
    EXPECT_GT(inkPixels(0, textStart, 150, palette.color(QPalette::Highlight)), 30);
    EXPECT_GT(inkPixels(2, textStart, 150, palette.color(QPalette::Button)), 30);
}

TEST_F(RowsTest, KeysAndTheWheelMoveTheFocusAndTheTopRowByRowsAndPages)
{
    // 42 rows: "Res : a", 20 records, "Res : b", 20 records; wider than the view.
    std::vector<TestField> fields{{"Res"}};
    for (int i = 0; i < 16; ++i)
        fields.push_back({"Wide column " + std::to_string(i)});
    std::vector<std::vector<std::string>> records;
    for (int i = 0; i < 40; ++i)
        records.push_back({i < 20 ? "a" : "b"});
    load(fields, records);
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    grid.fullExpand();
    show();
    // Seven rows fit whole and half of an eighth shows: a page is seven rows, down as well as up.
    QWidget* viewport = access.view()->viewport();
    const int rowHeight = access.view()->visualRect(access.view()->model()->index(0, 1)).height();
    ASSERT_GT(rowHeight, 0);
    grid.resize(grid.width(), grid.height() + 7 * rowHeight + rowHeight / 2 - viewport->height());
    QApplication::processEvents();
    ASSERT_EQ(viewport->height(), 7 * rowHeight + rowHeight / 2);
    access.setFocusedRow(0);

    struct Step {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int focused;
        int top;
    };
    const Step steps[] = {
        {"Down", Qt::Key_Down, {}, 1, 0},
        {"Page Down: the row a page below ends the view", Qt::Key_PageDown, {}, 8, 2},
        {"Page Down again", Qt::Key_PageDown, {}, 15, 9},
        {"Page Up: above the view, it starts it", Qt::Key_PageUp, {}, 8, 8},
        {"End", Qt::Key_End, {}, 41, 35},
        {"Up within the view", Qt::Key_Up, {}, 40, 35},
        {"Home", Qt::Key_Home, {}, 0, 0},
        {"Page Up on the first row", Qt::Key_PageUp, {}, 0, 0},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 41, 35},
        {"Page Down on the last row", Qt::Key_PageDown, {}, 41, 35},
        {"Page Up from the last row", Qt::Key_PageUp, {}, 34, 34},
        {"Up above the view", Qt::Key_Up, {}, 33, 33},
        {"Page Down from there", Qt::Key_PageDown, {}, 40, 34},
        {"Page Up comes back to the row", Qt::Key_PageUp, {}, 33, 33},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        QTest::keyClick(access.view(), step.key, step.modifiers);
        EXPECT_EQ(access.focusedRow(), step.focused);
        EXPECT_EQ(access.topRow(), step.top);
    }

    // A notch of the wheel scrolls three rows and leaves the focus.
    const auto wheel = [&](int notches) {
        const QPointF pos(viewport->width() / 2, viewport->height() / 2);
        QWheelEvent event(pos, viewport->mapToGlobal(pos), {}, QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel(2);
    EXPECT_EQ(access.topRow(), 6);
    wheel(-1);
    EXPECT_EQ(access.topRow(), 3);
    EXPECT_EQ(access.focusedRow(), 0);

    // Right and Left on a data row scroll sideways; the focus stays.
    QScrollBar* bar = access.view()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), bar->singleStep());
    access.setFocusedRow(1);
    bar->setValue(0);
    QTest::keyClick(access.view(), Qt::Key_Right);
    EXPECT_EQ(bar->value(), bar->singleStep());
    QTest::keyClick(access.view(), Qt::Key_Left);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(access.focusedRow(), 1);
}

// The keys as X11 delivers them: Shift+= comes as Key_Plus with Shift, the keypad's keys with the keypad modifier.
TEST_F(RowsTest, KeysOpenAndCloseTheFocusedGroupRowAsTheKeyboardDeliversThem)
{
    load({{"Res"}}, {{"a"}, {"a"}, {"b"}});
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    show();
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool openBefore;
        bool openAfter;
    };
    const Case cases[] = {
        {"+ typed as Shift+=", Qt::Key_Plus, Qt::ShiftModifier, false, true},
        {"keypad +", Qt::Key_Plus, Qt::KeypadModifier, false, true},
        {"+ without a modifier", Qt::Key_Plus, {}, false, true},
        {"Right", Qt::Key_Right, {}, false, true},
        {"keypad Right", Qt::Key_Right, Qt::KeypadModifier, false, true},
        {"keypad -", Qt::Key_Minus, Qt::KeypadModifier, true, false},
        {"-", Qt::Key_Minus, {}, true, false},
        {"- where the layout types it with Shift", Qt::Key_Minus, Qt::ShiftModifier, true, false},
        {"keypad Left", Qt::Key_Left, Qt::KeypadModifier, true, false},
        {"Left", Qt::Key_Left, {}, true, false},
        {"Ctrl with + is not +", Qt::Key_Plus, Qt::ControlModifier, false, false},
        {"Shift+Right is not Right", Qt::Key_Right, Qt::ShiftModifier, false, false},
        {"Alt+keypad - is not -", Qt::Key_Minus, Qt::AltModifier | Qt::KeypadModifier, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        access.setRowExpanded(0, c.openBefore);
        access.setFocusedRow(0);
        QTest::keyClick(access.view(), c.key, c.modifiers);
        EXPECT_EQ(access.isRowExpanded(0), c.openAfter);
        EXPECT_EQ(access.focusedRow(), 0);
    }
}

// What Qt asks of a view: a size hint that holds every row for a scroll area that adjusts to its contents, and
// no ear left on a model it was given before.
TEST_F(RowsTest, TheViewKeepsQtsViewContract)
{
    load({{"Res"}}, {{"a"}, {"a"}, {"a"}, {"b"}, {"b"}, {"c"}, {"c"}, {"c"}, {"c"}});
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    grid.fullExpand();
    show();
    GridView* view = access.view();
    view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    grid.adjustSize();
    QApplication::processEvents();
    ASSERT_EQ(access.rowCount(), 12);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(view->visualRect(view->model()->index(11, 1)).bottom(), view->viewport()->height());

    QAbstractItemModel* own = view->model();
    GridModel other;
    view->setModel(&other);
    view->setModel(&other);
    QApplication::processEvents();
    access.resetCounters();
    access.setRowExpanded(0, false); // the grid's own model drops rows
    QApplication::processEvents();
    EXPECT_EQ(access.layoutCount(), 0);
    view->setModel(own);
}

// The cases of the conversion itself are in tests/runtime/bytetext_test.cpp.
TEST_F(RowsTest, TextCutInTheMiddleOfACharacterShowsAsUtf8)
{
    const std::string euro = "\xe2\x82\xac";
    // 34 euro signs are 102 bytes: the field keeps 100 and the cell shows 33 of them; the bytes stay as cut.
    std::string euros;
    for (int i = 0; i < 34; ++i)
        euros += euro;
    load({{"Name"}}, {{euros}});
    EXPECT_EQ(access.cellText(0, 1), QString(33, QChar(0x20AC)));
    EXPECT_EQ(table.text(1, table.liveSlots().front()), euros.substr(0, 100));
}

} // namespace
} // namespace tavrin::grid::test
