// Opening a file through the open dialog: what is read, the grid's columns and key field, and the page in front.

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QLineEdit>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/viewer/viewer_support.h"
#include "viewer/uTavrinTestAccess.h"
#include "widgets/pagecontrol.h"

using tavrin::grid::ColumnClass;
using tavrin::test::kExampleCsv;
using tavrin::test::nameBox;
using tavrin::test::TempFiles;

namespace
{

// The top-level handler set here appends each reported exception's message to `reported`; the
// destructor removes it so no later code calls into a destroyed fixture.
class OpenTest : public testing::Test
{
protected:
    OpenTest()
    {
        tavrin::setTopLevelHandler([this](const std::exception& e) { reported.push_back(e.what()); });
    }
    ~OpenTest() override { tavrin::setTopLevelHandler(nullptr); }

    // Runs File > Open, answering the dialog with `answer`; returns the name the dialog showed at its start.
    QString openThroughDialog(std::function<void(QFileDialog*)> answer)
    {
        QString shown;
        // A zero-delay timer fires once the modal dialog's own event loop runs, because
        // miOpenClick returns only after the dialog closes; that wait is also what lets `shown` be
        // captured by reference.
        QTimer::singleShot(0, [&shown, answer] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // The first selected file is the name the dialog offered before any answer.
            shown = dialog->selectedFiles().value(0);
            answer(dialog);
        });
        tavrin::guarded([this] { inside(window).miOpenClick(); });
        return shown;
    }

    void openName(const std::string& path)
    {
        openThroughDialog([path](QFileDialog* dialog) { tavrin::test::typeFileNameAndAccept(dialog, path); });
    }

    std::vector<std::string> columnNames()
    {
        std::vector<std::string> names;
        // Names come from the grid's columns, not the table, so they show what the grid was given.
        for (int i = 0; i < inside(window).gridData->columnCount(); ++i)
            names.push_back(inside(window).gridData->column(i)->fieldName());
        return names;
    }

    // Declared before `window`, so the temporary files outlive the window.
    TempFiles files;
    TfmTavrin window;
    std::vector<std::string> reported;
};

TEST_F(OpenTest, OpensTheExample)
{
    // Starting on the instructions page shows that the open brings the data page to the front.
    inside(window).pcTavrin->setActivePage(inside(window).tsInstructions);
    openName(files.write("example.csv", kExampleCsv));
    EXPECT_TRUE(reported.empty());
    ASSERT_EQ(inside(window).gridData->columnCount(), 14);
    EXPECT_EQ(columnNames().front(), "ID");
    EXPECT_EQ(columnNames().back(), "End Time");
    // "ID" and the eight text fields get mask columns; the five date and date-time fields get date
    // columns.
    const std::vector<ColumnClass> expected = {
        ColumnClass::Mask, ColumnClass::Mask, ColumnClass::Mask, ColumnClass::Mask, ColumnClass::Mask,
        ColumnClass::Mask, ColumnClass::Mask, ColumnClass::Mask, ColumnClass::Mask, ColumnClass::Date,
        ColumnClass::Date, ColumnClass::Date, ColumnClass::Date, ColumnClass::Date};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(inside(window).gridData->column(i)->columnClass(), expected[static_cast<std::size_t>(i)]) << i;
        EXPECT_GE(inside(window).gridData->column(i)->width(), 20);
    }
    EXPECT_EQ(inside(window).gridData->keyField(), "ID");
    EXPECT_EQ(inside(window).pcTavrin->activePage(), inside(window).tsData);
    EXPECT_EQ(inside(window).tblData.recordCount(), 2u);
    // No override cursor remains once the open is over.
    EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(OpenTest, ANameTypedWithoutAnExtensionGetsCsvAdded)
{
    // Only "typed.CSV" exists; the name typed has no extension.
    const std::string file = files.write("typed.CSV", "a\n1\n");
    openName(files.path("typed"));
    // FOpenFileName holds the file found, with its suffix in its own case.
    EXPECT_EQ(inside(window).FOpenFileName, file);
    EXPECT_EQ(inside(window).tblData.recordCount(), 1u);
    // The next use of the dialog starts with the name confirmed last.
    EXPECT_EQ(openThroughDialog([](QFileDialog* dialog) { dialog->reject(); }), QString::fromStdString(file));
}

TEST_F(OpenTest, CancelAndNamesThatAreNoFileChangeNothing)
{
    const std::string example = files.write("example.csv", kExampleCsv);
    openName(example);
    inside(window).pcTavrin->setActivePage(inside(window).tsInstructions);

    // Cancelling changes nothing, and the next dialog still starts with the example's name.
    EXPECT_EQ(openThroughDialog([](QFileDialog* dialog) { dialog->reject(); }), QString::fromStdString(example));
    const std::string missing = files.path("missing.csv");
    openName(missing);
    // After a name that is no file, the next dialog starts with that name, though nothing was
    // opened.
    EXPECT_EQ(openThroughDialog([](QFileDialog* dialog) { dialog->reject(); }), QString::fromStdString(missing));
    // The dialog itself opens a folder's name; the open refuses one however it comes.
    inside(window).OpenFile(files.path(""));
    inside(window).OpenFile(files.path("missing.csv"));

    // None of these reported a failure, and the page, table and file name are the example's still.
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(inside(window).pcTavrin->activePage(), inside(window).tsInstructions);
    EXPECT_TRUE(inside(window).tblData.active());
    EXPECT_EQ(inside(window).tblData.recordCount(), 2u);
    EXPECT_EQ(inside(window).FOpenFileName, example);
}

TEST_F(OpenTest, AnEmptyFileLeavesNoColumns)
{
    openName(files.write("example.csv", kExampleCsv));
    // The example is opened first, so the empty file is seen to clear the columns while the key
    // field stays "ID".
    openName(files.write("empty.csv", ""));
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(inside(window).gridData->columnCount(), 0);
    EXPECT_EQ(inside(window).gridData->keyField(), "ID");
    EXPECT_FALSE(inside(window).tblData.active());
    EXPECT_EQ(inside(window).pcTavrin->activePage(), inside(window).tsData);
}

TEST_F(OpenTest, AFailedReadKeepsTheColumnsAndKeyFieldItHad)
{
    const std::string broken = files.write("broken.csv", "a,d\nx,01/01/99\ny,abc\n");
    openName(broken);
    EXPECT_EQ(reported, std::vector<std::string>{"'abc' is not a valid date"});
    EXPECT_EQ(inside(window).gridData->columnCount(), 0);
    // Before any successful open the grid's key field is "RecordID", and the failed read leaves it
    // so; the table keeps the record read before the bad date.
    EXPECT_EQ(inside(window).gridData->keyField(), "RecordID");
    EXPECT_EQ(inside(window).tblData.recordCount(), 1u);

    openName(files.write("example.csv", kExampleCsv));
    EXPECT_EQ(inside(window).gridData->keyField(), "ID");
    ASSERT_EQ(inside(window).gridData->columnCount(), 14);

    reported.clear();
    inside(window).pcTavrin->setActivePage(inside(window).tsAbout);
    openName(broken);
    EXPECT_EQ(reported, std::vector<std::string>{"'abc' is not a valid date"});
    // After a good open the same failure keeps the 14 columns, yet the data page still comes to
    // the front.
    EXPECT_EQ(inside(window).gridData->columnCount(), 14);
    EXPECT_EQ(inside(window).pcTavrin->activePage(), inside(window).tsData);
    EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(OpenTest, TheDialogFiltersCsvNamesWithoutRegardToCase)
{
    files.write("upper.CSV", "a\n1\n");
    files.write("lower.csv", "a\n1\n");
    files.write("other.txt", "a\n1\n");
    QStringList listed;
    openThroughDialog([&](QFileDialog* dialog) {
        dialog->setDirectory(QFileInfo(QString::fromStdString(files.path("lower.csv"))).absolutePath());
        const QDir dir = dialog->directory();
        // Each filter reads "label (patterns)": the text after '(' without the final ')' gives the
        // patterns, and the folder's files matching each are collected.
        for (const QString& filter : dialog->nameFilters())
            for (const QString& pattern : filter.section('(', 1).chopped(1).split(' '))
                listed += dir.entryList({pattern}, QDir::Files);
        dialog->reject();
    });
    listed.sort();
    // Both cases of the suffix are listed, and the .txt file is not.
    EXPECT_EQ(listed, (QStringList{"lower.csv", "upper.CSV"}));
}

TEST_F(OpenTest, CancelKeepsTheRememberedNameAndTheFirstUseStartsEmpty)
{
    // Types `typed` and cancels; returns what the name box held when the dialog came up.
    const auto typeAndCancel = [&](const QString& typed) {
        QString shown;
        openThroughDialog([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open"));
            shown = nameBox(dialog)->text();
            nameBox(dialog)->setText(typed);
            dialog->reject();
        });
        return shown;
    };
    // On first use the box is empty, a cancelled name is never kept, and after an open the box
    // shows the bare file name.
    EXPECT_EQ(typeAndCancel(QStringLiteral("typed.csv")), QString()) << "the first use";
    EXPECT_EQ(typeAndCancel(QStringLiteral("again.csv")), QString()) << "a cancelled name is not kept";
    openName(files.write("example.csv", kExampleCsv));
    EXPECT_EQ(typeAndCancel(QStringLiteral("other.csv")), QStringLiteral("example.csv"));
    EXPECT_EQ(typeAndCancel(QString()), QStringLiteral("example.csv"));
    EXPECT_EQ(inside(window).FOpenFileName, files.path("example.csv"));
}

TEST_F(OpenTest, ANameWithoutExtensionFindsTheOneFileWhoseSuffixDiffersInCaseOnly)
{
    struct Case {
        std::vector<std::string> present;
        std::string typed;
        std::string opened; // empty: nothing happens
    };
    const Case cases[] = {
        {{"a.csv"}, "a", "a.csv"},
        {{"b.Csv"}, "b", "b.Csv"},
        {{"c.CSV", "c.csv"}, "c", "c.CSV"}, // the name with the suffix exists
        {{"d.csv", "d.Csv"}, "d", ""},      // two candidates: none stands for it
        {{"e.csv"}, "e.CSV", ""},           // typed with an extension: taken as it stands
        {{"F.csv"}, "f", ""},               // the name differs beyond the suffix
        {{"g.csv.csv"}, "g", ""},
    };
    for (const Case& c : cases) {
        // Each case starts with no table and no name, so a case that opens nothing shows "" and an
        // inactive table; files of earlier cases remain but use other letters.
        inside(window).DropTable();
        inside(window).FOpenFileName.clear();
        for (const std::string& name : c.present)
            files.write(name, "a\n1\n");
        openName(files.path(c.typed));
        EXPECT_EQ(inside(window).FOpenFileName, c.opened.empty() ? "" : files.path(c.opened)) << c.typed;
        EXPECT_EQ(inside(window).tblData.active(), !c.opened.empty()) << c.typed;
    }
    EXPECT_TRUE(reported.empty());
}

TEST_F(OpenTest, TheDialogsAreTitledAndTakeTheirCompletionListAlong)
{
    EXPECT_EQ(inside(window).diOpen->windowTitle(), QStringLiteral("Open"));
    EXPECT_EQ(inside(window).diSave->windowTitle(), QStringLiteral("Save As"));
    // A full path typed into the box, in a folder other than the one shown, and Enter.
    const std::string file = files.write("listed.csv", "a\n1\n");
    QWidget* popup = nullptr;
    openThroughDialog([&](QFileDialog* dialog) {
        // The root folder is shown, so the typed full path points somewhere else.
        dialog->setDirectory(QDir::rootPath());
        QLineEdit* box = nameBox(dialog);
        QTest::keyClicks(box, QString::fromStdString(file));
        const auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        // The typed path alone enables the Open button.
        EXPECT_TRUE(buttons->button(QDialogButtonBox::Open)->isEnabled());
        ASSERT_NE(box->completer(), nullptr);
        popup = box->completer()->popup();
        popup->show(); // as typing a name leaves it
        QTest::keyClick(box, Qt::Key_Return);
    });
    ASSERT_NE(popup, nullptr);
    // Accepting the name closed the completion list.
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(inside(window).FOpenFileName, file);
}

// A folder typed into the name box, as a full path or from the home folder, and Enter: the dialog goes into it,
// with the box empty and ready for a name and no completion list left open; the name typed next is opened.
TEST_F(OpenTest, AFolderTypedIntoTheNameBoxIsEnteredWithTheBoxEmptied)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(files.path("data"))));
    const std::string file = files.write("data/in.csv", "a\n1\n");
    const QByteArray home = qgetenv("HOME");
    // HOME becomes the parent of "data", so "~/data" and the full path name the same folder.
    qputenv("HOME", QFileInfo(QString::fromStdString(files.path("data"))).path().toLocal8Bit());
    for (const std::string& typed : {files.path("data"), std::string("~/data")}) {
        SCOPED_TRACE(typed);
        inside(window).DropTable();
        openThroughDialog([&](QFileDialog* dialog) {
            dialog->setDirectory(QDir::rootPath());
            QLineEdit* box = nameBox(dialog);
            QTest::keyClicks(box, QString::fromStdString(typed));
            QWidget* popup = box->completer()->popup();
            popup->show(); // as typing a name leaves it
            QTest::keyClick(box, Qt::Key_Return);
            // Enter on a folder name keeps the dialog open and moves it into that folder.
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->directory().absolutePath().toStdString(), files.path("data"));
            EXPECT_EQ(box->text(), QString());
            EXPECT_FALSE(popup->isVisible());
            tavrin::test::typeFileNameAndAccept(dialog, "in.csv");
        });
        EXPECT_EQ(inside(window).FOpenFileName, file);
        EXPECT_TRUE(inside(window).tblData.active());
    }
    // Puts HOME back for the tests that follow.
    qputenv("HOME", home);
    EXPECT_TRUE(reported.empty());
}

} // namespace
