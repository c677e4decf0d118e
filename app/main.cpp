// The program's main routine: the application object, the main window, the message loop.

#include <QApplication>
#include <QIcon>

#include <exception>
#include <memory>

#include "viewer/uTavrin.h"
#include "runtime/formatsettings.h"
#include "desktop/application.h"
#include "desktop/systemlocale.h"

int main(int argc, char** argv)
{
    // Qt wants the arguments for its own platform options; the program itself reads none.
    QApplication app(argc, argv);
    std::unique_ptr<TfmTavrin> window;
    try {
        tavrin::Application::setTitle(QStringLiteral("Tavrin"));
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane Software Ltd"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.2.0"));
        QGuiApplication::setDesktopFileName(QStringLiteral("tavrin"));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/tavrin/tavrin.png")));
        tavrin::Application::installTopLevelHandler();
        // Dates are read and written in the user's formats, taken once from the system.
        tavrin::setFormatSettings(tavrin::systemFormatSettings());

        window = std::make_unique<TfmTavrin>();
        fmTavrin = window.get();
        window->AfterConstruction();
        window->show();
    } catch (const std::exception& failure) {
        // The loop never runs and the process ends with 1.
        tavrin::Application::showStartupFailure(failure);
        return 1;
    }
    const int exitCode = QApplication::exec();
    window.reset();
    fmTavrin = nullptr;
    return exitCode;
}
