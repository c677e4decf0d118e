#pragma once
// Shared fixture of the grid tests: an open table defined the way the loader defines one, a grid bound to it
// through a data source, one column per field as the window makes them, and "ID" as the key field.

#include "grid/datagridtestaccess.h"
#include "runtime/formatsettings.h"
#include "store/table.h"
#include "tests/support/tablefixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::grid::test
{

using store::FieldType;

using TestField = tavrin::test::Column;

class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setFormatSettings(FormatSettings{});
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(11);
        grid.setFont(font);
        grid.resize(600, 400);
    }

    void TearDown() override
    {
        table.close();
        try {
            table.deleteTable();
        } catch (const std::exception&) {
        }
    }

    // Creates and opens the table, fills it (one vector of texts per record, fields 1 onward) and binds the grid.
    void load(const std::vector<TestField>& fields, const std::vector<std::vector<std::string>>& records,
              const std::string& keyField = "ID")
    {
        tavrin::test::defineTable(table, "grid.dat", fields);
        table.disableControls();
        table.createTable();
        table.open();
        for (const auto& values : records)
            tavrin::test::addRecord(table, values);
        table.enableControls();
        grid.setDataSource(&source);
        createColumns();
        grid.setKeyField(keyField);
    }

    // One column per visible field, as the window's CreateColumns makes them.
    void createColumns()
    {
        grid.clearColumns();
        for (std::size_t i = 0; i < table.fieldCount(); ++i) {
            const store::Field& field = table.field(i);
            const bool date = field.dataType == FieldType::Date || field.dataType == FieldType::DateTime;
            grid.createColumn(date ? ColumnClass::Date : ColumnClass::Mask)->setFieldName(field.fieldName);
        }
    }

    GridColumn* columnNamed(const std::string& caption) const
    {
        for (int i = 0; i < grid.columnCount(); ++i)
            if (grid.column(i)->caption() == caption)
                return grid.column(i);
        return nullptr;
    }

    // What the rows show in one column, top to bottom; a group row reads as its text in brackets.
    std::vector<std::string> shown(const std::string& caption) const
    {
        std::vector<std::string> texts;
        const GridColumn* column = columnNamed(caption);
        for (int row = 0; row < access.rowCount(); ++row)
            texts.push_back(access.isGroupRow(row) ? "[" + access.groupRowText(row).toStdString() + "]"
                                                   : access.cellText(row, column->index()).toStdString());
        return texts;
    }

    std::vector<std::string> captions(const std::vector<GridColumn*>& columns) const
    {
        std::vector<std::string> names;
        for (const GridColumn* column : columns)
            names.push_back(column->caption());
        return names;
    }

    // Answers the next modal message box with `button` once it is up; returns its text and caption through
    // `seen`.
    void answerMessageBox(QMessageBox::StandardButton button, QString* seen)
    {
        QTimer::singleShot(0, [button, seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            *seen = box->windowTitle() + "|" + box->text() + "|" + QString::number(int(box->icon())) + "|" +
                    QString::number(int(box->standardButtons()));
            box->button(button)->click();
        });
    }

    store::Table table;
    DataSource source{&table};
    DataGrid grid;
    DataGridTestAccess access{grid}; // what the grid keeps to itself
};

// The grid inside a shown window, for what needs one: drags ending on the screen, the customizing window's place.
class WindowedGridTest : public GridTest
{
protected:
    void loadAndShow(const std::vector<TestField>& fields, const std::vector<std::vector<std::string>>& records)
    {
        grid.setParent(&main);
        auto* layout = new QVBoxLayout(&main);
        layout->addWidget(&grid);
        main.setGeometry(300, 200, 700, 500);
        load(fields, records);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    }
    void TearDown() override
    {
        // The window goes first; the grid is the fixture's own.
        grid.setParent(nullptr);
        GridTest::TearDown();
    }

    QWidget main;
};

} // namespace tavrin::grid::test
