#pragma once
// Shared fixtures for the main-window tests: a temporary folder, files written into it, and format settings.

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/clock.h"
#include "runtime/formatsettings.h"
#include "tests/support/tablefixture.h"
#include "viewer/uTavrinTestAccess.h"
#include "widgets/progressbar.h"
#include "widgets/statuspane.h"

namespace tavrin::test
{

inline FormatSettings dayMonthYear()
{
    FormatSettings settings;
    settings.shortDateFormat = "dd/mm/yyyy";
    settings.dateSeparator = '/';
    settings.longTimeFormat = "hh:nn:ss";
    return settings;
}

inline FormatSettings monthDayYear()
{
    FormatSettings settings = dayMonthYear();
    settings.shortDateFormat = "mm/dd/yyyy";
    return settings;
}

// A temporary folder for the files a test reads and writes; the locale is day-month-year, the year 2001.
class TempFiles
{
public:
    TempFiles()
    {
        setFormatSettings(dayMonthYear());
        setTwoDigitYearWindow(20);
        pinCurrentYear(2001);
    }
    ~TempFiles() { pinCurrentYear(std::nullopt); }

    std::string path(std::string_view name) const { return m_dir.filePath(QString::fromUtf8(name)).toStdString(); }

    std::string write(std::string_view name, std::string_view bytes) const
    {
        const std::string file = path(name);
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    QTemporaryDir m_dir;
};

// Drops the window's table and loads `bytes` from a file; returns the failure's message, or "" on success.
inline std::string loadBytes(TfmTavrin& window, const TempFiles& files, std::string_view bytes)
{
    inside(window).DropTable();
    inside(window).FOpenFileName = files.write("in.csv", bytes);
    try {
        inside(window).LoadFile();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return {};
}

// What the clean-up of every read leaves, whatever happened: no status text, the bar hidden, the lists
// released and the link to the grid back.
inline void expectReadCleanedUp(TfmTavrin& window)
{
    EXPECT_TRUE(inside(window).spStatus->caption().isEmpty());
    EXPECT_TRUE(inside(window).pbStatus->isHidden());
    EXPECT_FALSE(inside(window).FLines);
    EXPECT_FALSE(inside(window).FValues);
    EXPECT_FALSE(inside(window).FFieldNames);
    EXPECT_FALSE(inside(window).tblData.controlsDisabled());
}

// The name box of a (Qt-drawn) file dialog.
inline QLineEdit* nameBox(const QFileDialog* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Types `name` into a file dialog's name box, as a user would, and confirms it.
inline void typeFileNameAndAccept(QFileDialog* dialog, const std::string& name)
{
    QLineEdit* edit = nameBox(dialog);
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(name));
    static_cast<QDialog*>(dialog)->accept();
}

// The example of the built-in instructions: its header and two data lines.
inline constexpr std::string_view kExampleCsv =
    "Part No.,Product,Order No.,Priority,Op. No.,Operation Name,Resource,Quantity,Earliest Start Date,Due Date,"
    "Setup Start,Start Time,End Time\r\n"
    "1-HFG,Splined Shaft,123FGH,10,10, Rough Turn Diameter,Lathe,19,01/01/99,06/06/99,22/12/00 15:09,"
    "22/12/00 15:24,25/12/00 13:44\r\n"
    "1-HFG,Splined Shaft,123FGH,10,20, Mill Keyway,Machining Centre,19,01/01/99,06/06/99,25/12/00 13:44,"
    "25/12/00 13:59,26/12/00 08:47\r\n";

} // namespace tavrin::test
