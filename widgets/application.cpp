#include "widgets/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QStringDecoder>
#include <QWidget>

#include <array>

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

// The running operations (nested reads or writes count once each) and a close asked for meanwhile.
struct OperationState {
    int depth = 0;
    bool closePending = false;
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

void Application::showFailure(const std::exception& failure)
{
    QMessageBox box(QMessageBox::Critical, title(), fromBytes(messageWithPeriod(failure.what())), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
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

Application::Operation::Operation(QWidget* window) : m_window(window)
{
    ++operationState().depth;
}

Application::Operation::~Operation()
{
    OperationState& state = operationState();
    // Only the outermost operation, which ends last, carries out a close asked for meanwhile.
    if (--state.depth > 0 || !state.closePending)
        return;
    state.closePending = false;
    // Queued, so the close is handled by the loop once the command that ran this operation has returned.
    if (m_window)
        QMetaObject::invokeMethod(m_window, "close", Qt::QueuedConnection);
}

void Application::deferClose()
{
    operationState().closePending = true;
}

} // namespace tavrin
