#include "widgets/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QStringDecoder>
#include <QWidget>

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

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

// Windows-1252 for the bytes 0x80..0x9F; the undefined five fall back to the C1 control of the same code.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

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

QString Application::fromBytes(std::string_view bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.append(byte >= 0x80 && byte <= 0x9F ? QChar(kCp1252High[byte - 0x80]) : QChar(byte));
    }
    return text;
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
    showStopBox(title(), fromBytes(messageWithPeriod(failure.what())), QApplication::activeWindow());
}

void Application::showStartupFailure(const std::exception& failure)
{
    // No address within the module is meaningful here, so it reads as zero.
    std::string message = failure.what();
    if (!message.empty() && message.back() != '.')
        message += '.';
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString text = QStringLiteral("Exception %1 in module %2 at 00000000.\n%3")
                             .arg(QString::fromStdString(typeName(failure)), module, fromBytes(message));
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
