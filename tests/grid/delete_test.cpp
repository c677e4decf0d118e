// Ctrl+Del: the question, Cancel and OK, group rows and empty grids.
#include "gridtest.h"

namespace tavrin::grid::test
{
namespace
{

// Three records with IDs 1 to 3 (Saw, Lathe, Saw), and a grid that is shown and exposed so key
// clicks reach its view.
class DeleteTest : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        load({{"Res"}}, {{"Saw"}, {"Lathe"}, {"Saw"}});
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    void ctrlDel() { QTest::keyClick(access.view(), Qt::Key_Delete, Qt::ControlModifier); }
    // The table's live slots by index: after the second record is deleted they read {0, 2}.
    std::vector<std::size_t> live() const { return table.liveSlots(); }
};

TEST_F(DeleteTest, CancelKeepsAndOkDeletesTheFocusedRecord)
{
    struct Case {
        QMessageBox::StandardButton answer;
        std::vector<std::size_t> live;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {QMessageBox::Cancel, {0, 1, 2}, {"1", "2", "3"}},
        {QMessageBox::Ok, {0, 2}, {"1", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each case starts again from a fresh table of three records.
        TearDown();
        SetUp();
        // Row 1 is record 2, "Lathe".
        access.setFocusedRow(1);
        QString seen;
        // The answer has to be queued before the key press, because the question box is modal and
        // blocks until it is answered.
        answerMessageBox(c.answer, &seen);
        ctrlDel();
        // The question's caption, text, Question icon and Ok|Cancel buttons are all checked.
        EXPECT_EQ(seen, "Confirm|Delete record?|" + QString::number(int(QMessageBox::Question)) + "|" +
                            QString::number(int(QMessageBox::Ok | QMessageBox::Cancel)));
        EXPECT_EQ(live(), c.live);
        EXPECT_EQ(shown("ID"), c.rows);
    }
}

TEST_F(DeleteTest, NothingHappensOnAGroupRowOrWithoutAFocusedRow)
{
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    access.setFocusedRow(0);
    ASSERT_TRUE(access.isGroupRow(access.focusedRow()));
    ctrlDel(); // a message box would block here
    // Deleting at a group row does nothing either: all three records stay live.
    access.deleteRecordAt(0);
    EXPECT_EQ(live().size(), 3u);

    TearDown();
    // An empty table leaves no focused row, so Ctrl+Del has nothing to act on.
    load({{"Res"}}, {});
    ctrlDel();
    EXPECT_EQ(access.rowCount(), 0);
}

TEST_F(DeleteTest, DeletingInsideGroupsDropsTheRowAndEmptiedGroups)
{
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    grid.fullExpand();
    EXPECT_EQ(shown("ID"), (std::vector<std::string>{"[Res : Lathe]", "2", "[Res : Saw]", "1", "3"}));
    // Row 3 is record 1, the first record under "Saw".
    access.deleteRecordAt(3);
    EXPECT_EQ(shown("ID"), (std::vector<std::string>{"[Res : Lathe]", "2", "[Res : Saw]", "3"}));
    // Row 1 is record 2, the only "Lathe" record, so its group row goes with it.
    access.deleteRecordAt(1);
    EXPECT_EQ(shown("ID"), (std::vector<std::string>{"[Res : Saw]", "3"}));
    EXPECT_EQ(live(), (std::vector<std::size_t>{2}));
}

TEST_F(DeleteTest, EmptyingAnInnerGroupKeepsTheOuterGroupOpen)
{
    TearDown();
    load({{"Res"}, {"Name"}}, {{"Saw", "a"}, {"Saw", "b"}, {"Lathe", "c"}});
    access.dropColumnOnGroupPanel(columnNamed("Res"), 0);
    access.dropColumnOnGroupPanel(columnNamed("Name"), 1);
    grid.fullExpand();
    ASSERT_EQ(shown("ID"), (std::vector<std::string>{"[Res : Lathe]", "[Name : c]", "3", "[Res : Saw]", "[Name : a]",
                                                     "1", "[Name : b]", "2"}));
    // Record 1 is the first of "Saw" and the only one of "a".
    access.deleteRecordAt(5);
    // "Saw" keeps its group row and its remaining "b" group, because only the inner group "a" was
    // emptied.
    EXPECT_EQ(shown("ID"),
              (std::vector<std::string>{"[Res : Lathe]", "[Name : c]", "3", "[Res : Saw]", "[Name : b]", "2"}));
}

} // namespace
} // namespace tavrin::grid::test
