#pragma once
// The main window: its components, menu handlers, and the load / open / save steps in the order they run.

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grid/datagrid.h"
#include "runtime/lines.h"
#include "store/table.h"

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QStatusBar;

namespace tavrin
{
class LineValueReader;
class LinkLabel;
class PageControl;
class ProgressBar;
class StatusPane;
} // namespace tavrin

class TfmTavrin : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfmTavrin(QWidget* owner = nullptr);
    ~TfmTavrin() override;

    // Runs the creation handler; start-up calls it once, after the constructor has returned.
    void AfterConstruction();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Tests, the bench and tools reach the window's work through this one door (viewer/uTavrinTestAccess.h).
    friend class TavrinTestAccess;

    // Components, in declaration order. Qt owns the widgets through their parents; the table and the data
    // source are members.
    tavrin::PageControl* pcTavrin = nullptr;
    QWidget* tsData = nullptr;
    tavrin::store::Table tblData;
    tavrin::grid::DataSource dsData;
    tavrin::grid::DataGrid* gridData = nullptr;
    QMenuBar* mmTavrin = nullptr;
    QMenu* miFile = nullptr;
    QAction* miExit = nullptr;
    QAction* miL1 = nullptr;
    QAction* miOpen = nullptr;
    QFileDialog* diOpen = nullptr;
    QMenu* miView = nullptr;
    QAction* miExpandAll = nullptr;
    QAction* miCollapseAll = nullptr;
    QWidget* tsAbout = nullptr;
    QWidget* tsInstructions = nullptr;
    QLabel* RzLabel2 = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* RzLabel16 = nullptr;
    QLabel* RzLabel17 = nullptr;
    QLabel* RzLabel1 = nullptr;
    QLabel* RzLabel11 = nullptr;
    QLabel* RzLabel12 = nullptr;
    QLabel* RzLabel13 = nullptr;
    QLabel* RzLabel14 = nullptr;
    tavrin::LinkLabel* urlOrvane = nullptr;
    QLabel* RzLabel3 = nullptr;
    QAction* miAbout = nullptr;
    QPlainTextEdit* memoInstructions = nullptr;
    QAction* miSetColumns = nullptr;
    QAction* miSave = nullptr;
    QFileDialog* diSave = nullptr;
    QStatusBar* sbTavrin = nullptr;
    tavrin::ProgressBar* pbStatus = nullptr;
    tavrin::StatusPane* spStatus = nullptr;

    // Event handlers.
    void miOpenClick();
    void miExitClick();
    void miExpandAllClick();
    void miCollapseAllClick();
    void FormCreate();
    void miAboutClick();
    void miSetColumnsClick();
    void miSaveClick();

    // Work methods.
    void LoadFile();
    static std::string QuoteLine(std::string_view line);
    tavrin::grid::ColumnClass GetColumnClass(const tavrin::store::Field& field) const;
    void CreateColumns(tavrin::grid::DataGrid* grid);
    void BestFitColumns(tavrin::grid::DataGrid* grid);
    void SaveFile();
    void DropTable();
    void OpenFile(const std::string& fileName);

    // Working fields.
    std::unique_ptr<tavrin::LineList> FLines;              // the line list of a read or a write
    std::unique_ptr<std::vector<std::string>> FValues;     // the value list
    std::unique_ptr<std::vector<std::string>> FFieldNames; // the field-name list
    std::int32_t FLineNo = 0;
    std::string FOpenFileName;
    std::string FSaveFileName;

    // Builds every component with its designed settings (the window's design-time description).
    void buildComponents();
    void connectHandlers();
    void setupFileDialogs();

    // Steps of LoadFile: the "Blank" name for an empty header name, and the typing and definition of a column
    // from its header name and its sample.
    std::string MakeFieldName(const std::string& name);
    void defineColumn(const std::string& header, std::string_view sample);
    // The columns past the field-name list, read on from the header and the first data line, after `columns`
    // defined; returns the number of columns in all. Empty names past the most fields a table takes are counted
    // in runs: true when `count` of them were.
    std::size_t defineFurtherColumns(tavrin::LineValueReader& names, tavrin::LineValueReader& samples,
                                     std::size_t columns);
    bool countBlankColumns(std::size_t count);

    QString m_lastOpenName; // the name confirmed last in the open dialog
};

// The main window, set when start-up creates it.
extern TfmTavrin* fmTavrin;
// The blank-name counter.
extern std::int32_t BlankCount;
// The built-in instructions text: 14 lines separated by lone carriage returns.
extern const char kInstructionsText[];
