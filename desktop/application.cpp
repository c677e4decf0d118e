#include "desktop/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "runtime/bytetext.h"
#include "runtime/failure.h"

namespace tavrin
{

namespace
{

QString& titleSlot()
{
    static QString title;
    return title;
}

// The running operations (nested reads or writes count once each) and the window whose close was asked for
// meanwhile.
struct OperationState {
    int depth = 0;
    QPointer<QWidget> closeWindow;
    bool endedByFailure = false; // an operation ended by a failure that has not been shown yet
};

OperationState& operationState()
{
    static OperationState state;
    return state;
}

// Bytes of a message as shown to the user (see runtime/bytetext.h).
QString shownText(std::string_view bytes)
{
    return QString::fromStdU16String(shownUtf16(bytes));
}

} // namespace

void Application::setTitle(const QString& title)
{
    titleSlot() = title;
    QCoreApplication::setApplicationName(title);
}

QString Application::title()
{
    return titleSlot();
}

namespace
{

// A stop box with OK whose text, which may hold anything a file or a file name held, is shown as plain text.
void showStopBox(const QString& caption, const QString& text, QWidget* parent)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::string typeName(const std::exception& failure)
{
    const char* mangled = typeid(failure).name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                                &std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

} // namespace

void Application::showFailure(const std::exception& failure)
{
    // The box is still part of the failed command: a close asked for meanwhile is held back until the user has
    // dismissed it. After a failed read or write, a close that the window system sent while the operation held
    // the loop is fetched first (sync): Qt drops a window system's close for a window that a modal box blocks.
    const Operation showing;
    if (std::exchange(operationState().endedByFailure, false))
        QGuiApplication::sync();
    showStopBox(title(), shownText(reportedText(failure)), QApplication::activeWindow());
}

void Application::showStartupFailure(const std::exception& failure)
{
    // No address within the module is meaningful here, so it reads as zero.
    std::string message = failure.what();
    if (!message.empty() && message.back() != '.')
        message += '.';
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString text = QStringLiteral("Exception %1 in module %2 at 00000000.\n%3")
                             .arg(QString::fromStdString(typeName(failure)), module, shownText(message));
    showStopBox(QStringLiteral("Application Error"), text, nullptr);
}

void Application::installTopLevelHandler()
{
    setTopLevelHandler([](const std::exception& failure) { showFailure(failure); });
}

void Application::processMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool Application::operationRunning()
{
    return operationState().depth > 0;
}

Application::Operation::Operation() : m_failures(std::uncaught_exceptions())
{
    ++operationState().depth;
}

Application::Operation::~Operation()
{
    OperationState& state = operationState();
    if (std::uncaught_exceptions() > m_failures)
        state.endedByFailure = true;
    // Only the outermost operation, which ends last, carries out a close asked for meanwhile.
    if (--state.depth > 0 || !state.closeWindow)
        return;
    // Queued, so the close is handled by the loop once the command that ran this operation has returned.
    QMetaObject::invokeMethod(state.closeWindow.data(), "close", Qt::QueuedConnection);
    state.closeWindow = nullptr;
}

void Application::deferClose(QWidget* window)
{
    operationState().closeWindow = window;
}

} // namespace tavrin
