/*
 * Exposes a TfmTavrin's members by binding one reference to each member at construction, so
 * reading or assigning through the wrapper reads or changes the window itself. Each method
 * forwards to the window's method of the same name. A wrapper keeps nothing of its own beyond the
 * window it was built on, so it must not outlive that window; `inside` builds one per use.
 */
#pragma once
// The one door into the main window's private work for tests, the bench, the fuzz target and the screenshot tool:
// its components, working fields, handlers and work methods under their own names. The program never includes it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/uTavrin.h"

class TavrinTestAccess
{
public:
    // Only binds the reference; the window is neither copied nor owned.
    explicit TavrinTestAccess(TfmTavrin& window) : m_window(window) {}

private:
    // Declared before every reference member because their initializers read it. Members
    // initialize in declaration order, so moving it below them would bind them through a reference
    // that is not yet set.
    TfmTavrin& m_window;

public:
    // Components, in declaration order.
    tavrin::PageControl*& pcTavrin = m_window.pcTavrin;
    // Each widget member is a reference to the window's pointer, so assigning one replaces the
    // window's pointer itself, not a copy held by the wrapper.
    QWidget*& tsData = m_window.tsData;
    // A reference to the object itself, because the table and data source live inside the window
    // rather than behind a pointer.
    tavrin::store::Table& tblData = m_window.tblData;
    tavrin::grid::DataSource& dsData = m_window.dsData;
    tavrin::grid::DataGrid*& gridData = m_window.gridData;
    QMenuBar*& mmTavrin = m_window.mmTavrin;
    QMenu*& miFile = m_window.miFile;
    QAction*& miExit = m_window.miExit;
    QAction*& miL1 = m_window.miL1;
    QAction*& miOpen = m_window.miOpen;
    QFileDialog*& diOpen = m_window.diOpen;
    QMenu*& miView = m_window.miView;
    QAction*& miExpandAll = m_window.miExpandAll;
    QAction*& miCollapseAll = m_window.miCollapseAll;
    QWidget*& tsAbout = m_window.tsAbout;
    QWidget*& tsInstructions = m_window.tsInstructions;
    QLabel*& RzLabel2 = m_window.RzLabel2;
    QLabel*& lblVersion = m_window.lblVersion;
    QLabel*& RzLabel16 = m_window.RzLabel16;
    QLabel*& RzLabel17 = m_window.RzLabel17;
    QLabel*& RzLabel1 = m_window.RzLabel1;
    QLabel*& RzLabel11 = m_window.RzLabel11;
    QLabel*& RzLabel12 = m_window.RzLabel12;
    QLabel*& RzLabel13 = m_window.RzLabel13;
    QLabel*& RzLabel14 = m_window.RzLabel14;
    tavrin::LinkLabel*& urlOrvane = m_window.urlOrvane;
    QLabel*& RzLabel3 = m_window.RzLabel3;
    QAction*& miAbout = m_window.miAbout;
    QPlainTextEdit*& memoInstructions = m_window.memoInstructions;
    QAction*& miSetColumns = m_window.miSetColumns;
    QAction*& miSave = m_window.miSave;
    QFileDialog*& diSave = m_window.diSave;
    QStatusBar*& sbTavrin = m_window.sbTavrin;
    tavrin::ProgressBar*& pbStatus = m_window.pbStatus;
    tavrin::StatusPane*& spStatus = m_window.spStatus;

    // Working fields.
    std::unique_ptr<tavrin::LineList>& FLines = m_window.FLines;
    // Resetting or reassigning one of these replaces or frees the window's own list.
    std::unique_ptr<std::vector<std::string>>& FValues = m_window.FValues;
    std::unique_ptr<std::vector<std::string>>& FFieldNames = m_window.FFieldNames;
    std::int32_t& FLineNo = m_window.FLineNo;
    std::string& FOpenFileName = m_window.FOpenFileName;
    std::string& FSaveFileName = m_window.FSaveFileName;

    // Event handlers.
    void miOpenClick() { m_window.miOpenClick(); }
    void miExitClick() { m_window.miExitClick(); }
    void miExpandAllClick() { m_window.miExpandAllClick(); }
    void miCollapseAllClick() { m_window.miCollapseAllClick(); }
    void FormCreate() { m_window.FormCreate(); }
    void miAboutClick() { m_window.miAboutClick(); }
    void miSetColumnsClick() { m_window.miSetColumnsClick(); }
    void miSaveClick() { m_window.miSaveClick(); }

    // Work methods.
    void LoadFile() { m_window.LoadFile(); }
    // Static, so it can be called without any window.
    static std::string QuoteLine(std::string_view line) { return TfmTavrin::QuoteLine(line); }
    tavrin::grid::ColumnClass GetColumnClass(const tavrin::store::Field& field) const
    {
        return m_window.GetColumnClass(field);
    }
    void CreateColumns(tavrin::grid::DataGrid* grid) { m_window.CreateColumns(grid); }
    void BestFitColumns(tavrin::grid::DataGrid* grid) { m_window.BestFitColumns(grid); }
    void SaveFile() { m_window.SaveFile(); }
    void DropTable() { m_window.DropTable(); }
    void OpenFile(const std::string& fileName) { m_window.OpenFile(fileName); }
};

// The door into `window`: inside(window).tblData, inside(window).LoadFile() ...
inline TavrinTestAccess inside(TfmTavrin& window)
{
    // Returned by value; only the reference to `window` travels with it, so a fresh wrapper per
    // call works as well as a kept one.
    return TavrinTestAccess(window);
}
