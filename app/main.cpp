// The program's main routine: the application object, the main window, the message loop.

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include "runtime/failure.h"
#include "viewer/uTavrin.h"
#include "runtime/formatsettings.h"
#include "widgets/application.h"
#include "widgets/systemlocale.h"

namespace
{

std::string typeName(const std::exception& failure)
{
    const char* mangled = typeid(failure).name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                                &std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

// The last resort for a failure that escapes start-up: the loop never runs and the process ends with 1.
// No address within the module is meaningful here, so it reads as zero.
int startupFailed(const std::exception& failure)
{
    std::string message = failure.what();
    if (!message.empty() && message.back() != '.')
        message += '.';
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString text =
        QStringLiteral("Exception %1 in module %2 at 00000000.\n%3")
            .arg(QString::fromStdString(typeName(failure)), module, tavrin::Application::fromBytes(message));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text, QMessageBox::Ok);
    box.exec();
    return 1;
}

} // namespace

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
        return startupFailed(failure);
    }
    const int exitCode = QApplication::exec();
    window.reset();
    fmTavrin = nullptr;
    return exitCode;
}
