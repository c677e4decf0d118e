// Writes pictures of the main window for a look by eye: fresh start, Instructions page, About page (designed
// size and enlarged), and the status bar while a read runs. Usage: tavrin_screenshots <folder>.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QTest>

#include <cstdio>

#include "grid/datagridtestaccess.h"
#include "runtime/formatsettings.h"
#include "desktop/application.h"
#include "viewer/uTavrinTestAccess.h"
#include "widgets/pagecontrol.h"
#include "widgets/progressbar.h"
#include "widgets/statuspane.h"

namespace
{

// The 50 ms wait lets pending events, such as deferred repaints, run before grab() renders the
// widget. A "wrote" or "FAILED" line is printed for each file, and the result feeds the exit code.
bool save(QWidget& window, const QDir& folder, const char* name)
{
    QTest::qWait(50);
    const QString file = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    const bool saved = window.grab().save(file);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Exit codes: 2 when no folder is given, 1 when the window is never exposed or any picture
    // fails to save, 0 otherwise.
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavrin_screenshots <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    tavrin::Application::setTitle(QStringLiteral("Tavrin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tavrin/tavrin.png")));

    TfmTavrin window;
    window.AfterConstruction();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    bool ok = save(window, folder, "1-fresh");
    inside(window).pcTavrin->setActivePage(inside(window).tsInstructions);
    ok &= save(window, folder, "2-instructions");
    inside(window).miAbout->trigger();
    ok &= save(window, folder, "3-about");
    // The window is enlarged by 200 by 120 and then shrunk by the same amounts, so the later
    // pictures use the size from before.
    window.resize(window.width() + 200, window.height() + 120);
    ok &= save(window, folder, "4-about-enlarged");
    window.resize(window.width() - 200, window.height() - 120);
    inside(window).pcTavrin->setActivePage(inside(window).tsData);
    inside(window).spStatus->setCaption(QStringLiteral("Loading ..."));
    inside(window).pbStatus->setTotalParts(8);
    // 3 of 8 is 37.5, which the bar's half-to-even rounding shows as 38%.
    inside(window).pbStatus->setPartsComplete(3);
    inside(window).pbStatus->setVisible(true);
    ok &= save(window, folder, "5-progress");
    // The bar is hidden and the caption cleared, so the grid pictures show an idle status bar.
    inside(window).pbStatus->setVisible(false);
    inside(window).spStatus->setCaption(QString());

    // With a schedule file: the grid as opened, then grouped by two columns with the customizing window open.
    if (argc >= 3) {
        // Set before OpenFile, so the file is read and shown with default-constructed format
        // settings.
        tavrin::setFormatSettings(tavrin::FormatSettings{});
        window.resize(900, 600);
        inside(window).OpenFile(argv[2]);
        ok &= save(window, folder, "6-grid");
        auto* grid = inside(window).gridData;
        // An unmatched field name falls back to column 0, so a missing column acts on the first
        // column instead of stopping the run.
        const auto column = [grid](const char* name) {
            for (int i = 0; i < grid->columnCount(); ++i)
                if (grid->column(i)->fieldName() == name)
                    return grid->column(i);
            return grid->column(0);
        };
        tavrin::grid::DataGridTestAccess access(*grid);
        access.clickHeader(column("Start Time"), false);
        access.dropColumnOnGroupPanel(column("Resource"), 0);
        access.dropColumnOnGroupPanel(column("Due Date"), 1);
        inside(window).miExpandAllClick();
        inside(window).miSetColumnsClick();
        access.dropColumnOnCustomizing(column("Quantity"));
        QTest::qWait(100);
        ok &= save(window, folder, "7-grouped");
        const QString whole = folder.filePath(QStringLiteral("8-customize.png"));
        // Grabs the entire screen instead of the main window, so windows opened outside it, such
        // as the customizing window, are in the picture.
        const bool saved = window.screen()->grabWindow(0).save(whole);
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(whole));
        ok &= saved;
    }
    return ok ? 0 : 1;
}
