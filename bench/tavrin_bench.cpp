// tavrin_bench: times the phases of loading, opening, the grid, grouping and saving on the real window
// (offscreen, never shown), and reads and saves a file again for round-trip checks.
//
//   tavrin_bench load FILE | open FILE [--shown] | grid FILE | group FILE [--by NAME[,NAME]] | save FILE OUT
//     | roundtrip IN OUT
//   `--by` names the one or two grouping columns of `group` (default "Resource,Due Date").
//   `--shown` shows the window (1024x768) and opens the file as File > Open does once its dialog is closed, timed
//   until the grid has painted its first screen of rows.
//   options for every subcommand: --short-date-format F --date-separator C --long-time-format F
//     --time-separator C --decimal-separator C --am S --pm S --year Y
//
// Timed subcommands print one `NAME SECONDS` line per phase, then `peak-rss-mib N`; open also prints
// `records N`.

#include <QApplication>
#include <QWindow>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bench/gridbench.h"
#include "grid/datagridtestaccess.h"
#include "runtime/clock.h"
#include "runtime/failure.h"
#include "runtime/formatsettings.h"
#include "runtime/phases.h"
#include "desktop/application.h"
#include "viewer/uTavrinTestAccess.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Prints the time since the previous mark for every phase mark.
class PhaseTimer
{
public:
    PhaseTimer() { restart(); }
    void restart() { m_last = Clock::now(); }
    void mark(const char* name)
    {
        const auto now = Clock::now();
        std::printf("%s %.4f\n", name, std::chrono::duration<double>(now - m_last).count());
        std::fflush(stdout);
        m_last = Clock::now();
    }
    std::function<void()> restartFunction()
    {
        return [this] { restart(); };
    }
    void install()
    {
        tavrin::setPhaseRecorder([this](const char* name) { mark(name); });
    }

private:
    Clock::time_point m_last;
};

void printPeakRss()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak-rss-mib %ld\n", usage.ru_maxrss / 1024);
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: tavrin_bench load|open|grid|group FILE | save FILE OUT | roundtrip IN OUT [options]\n"
                         "options: --short-date-format F --date-separator C --long-time-format F --time-separator C\n"
                         "         --decimal-separator C --am S --pm S --year Y; group: --by NAME[,NAME]\n");
    std::exit(2);
}

// "A,B" -> {"A", "B"}: one or two names.
std::vector<std::string> splitNames(const std::string& value)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        names.push_back(value.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (names.size() > 2)
        usage();
    return names;
}

// Splits the command line into positional arguments and format settings; never reads the machine's locale.
std::vector<std::string> parseArguments(int argc, char** argv, std::vector<std::string>& groupBy, bool& shown)
{
    tavrin::FormatSettings settings; // dd/mm/yyyy, "/", hh:nn:ss, ":", ".", AM, PM
    std::optional<int> year;
    std::vector<std::string> positional;
    const auto oneChar = [](const std::string& value) {
        if (value.size() != 1)
            usage();
        return value[0];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--shown") {
            shown = true;
            continue;
        }
        if (i + 1 >= argc)
            usage();
        const std::string value = argv[++i];
        if (arg == "--short-date-format")
            settings.shortDateFormat = value;
        else if (arg == "--date-separator")
            settings.dateSeparator = oneChar(value);
        else if (arg == "--long-time-format")
            settings.longTimeFormat = value;
        else if (arg == "--time-separator")
            settings.timeSeparator = oneChar(value);
        else if (arg == "--decimal-separator")
            settings.decimalSeparator = oneChar(value);
        else if (arg == "--am")
            settings.timeAMString = value;
        else if (arg == "--pm")
            settings.timePMString = value;
        else if (arg == "--year")
            year = std::atoi(value.c_str());
        else if (arg == "--by")
            groupBy = splitNames(value);
        else
            usage();
    }
    tavrin::setFormatSettings(settings);
    tavrin::pinCurrentYear(year);
    return positional;
}

// Notes the grid's first paint that shows rows.
class FirstRowsPaint : public QObject
{
public:
    explicit FirstRowsPaint(TfmTavrin& window) : m_window(window) {}
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint &&
            tavrin::grid::DataGridTestAccess(*inside(m_window).gridData).rowCount() > 0)
            painted = true;
        return false;
    }

private:
    TfmTavrin& m_window;
};

// The window shown, the file opened as the open command does once its dialog has returned, and the events
// handled until the grid has painted its first screen of rows.
void openShown(TfmTavrin& window, const std::string& file)
{
    window.resize(1024, 768);
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QApplication::processEvents();
    QApplication::processEvents();
    FirstRowsPaint watch(window);
    tavrin::grid::DataGridTestAccess(*inside(window).gridData).view()->viewport()->installEventFilter(&watch);
    const auto start = Clock::now();
    tavrin::guarded([&] {
        const tavrin::Application::Operation operation;
        inside(window).OpenFile(file);
    });
    // The filter sees a paint before the view draws it; the pass that delivered it has drawn it.
    while (!watch.painted)
        QApplication::processEvents();
    tavrin::markPhase("first-paint");
    std::printf("total %.4f\n", std::chrono::duration<double>(Clock::now() - start).count());
    std::printf("records %zu\n", inside(window).tblData.recordCount());
}

int roundTrip(TfmTavrin& window, const std::string& in, const std::string& out)
{
    try {
        inside(window).OpenFile(in);
    } catch (const std::exception& failure) {
        std::printf("open failed: %s\n", tavrin::reportedText(failure).c_str());
    }
    inside(window).FSaveFileName = out;
    try {
        inside(window).SaveFile();
    } catch (const std::exception& failure) {
        std::printf("save failed: %s\n", tavrin::reportedText(failure).c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::vector<std::string> groupBy{"Resource", "Due Date"};
    bool shown = false;
    const std::vector<std::string> args = parseArguments(argc, argv, groupBy, shown);
    if (args.size() < 2)
        usage();
    const std::string& command = args[0];
    const std::string& file = args[1];

    TfmTavrin window;
    window.AfterConstruction();

    if (command == "roundtrip") {
        if (args.size() != 3)
            usage();
        return roundTrip(window, file, args[2]);
    }

    PhaseTimer timer;
    try {
        if (command == "load") {
            timer.install();
            inside(window).FOpenFileName = file;
            timer.restart();
            inside(window).LoadFile();
        } else if (command == "open" && shown) {
            timer.install();
            openShown(window, file);
        } else if (command == "open") {
            timer.install();
            const auto start = Clock::now();
            inside(window).OpenFile(file);
            std::printf("total %.4f\n", std::chrono::duration<double>(Clock::now() - start).count());
            std::printf("records %zu\n", inside(window).tblData.recordCount());
        } else if (command == "save") {
            if (args.size() != 3)
                usage();
            inside(window).OpenFile(file);
            timer.install();
            inside(window).FSaveFileName = args[2];
            const auto start = Clock::now();
            timer.restart();
            inside(window).SaveFile();
            std::printf("total %.4f\n", std::chrono::duration<double>(Clock::now() - start).count());
        } else if (command == "grid" || command == "group") {
            inside(window).FOpenFileName = file;
            inside(window).LoadFile();
            // Rows are taken once the grid has columns and the key field: a load alone leaves it without them.
            timer.install();
            if (command == "grid")
                tavrin::bench::gridPhases(window, timer.restartFunction());
            else
                tavrin::bench::groupPhases(window, timer.restartFunction(), groupBy);
        } else {
            usage();
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "failed: %s\n", tavrin::reportedText(failure).c_str());
        return 1;
    }
    printPeakRss();
    return 0;
}
