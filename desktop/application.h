#pragma once
// The application object: title, processing of pending messages, the top-level handler for failures, and the
// rule of one read or write at a time (a close of the main window that arrives meanwhile waits for its end).

#include <QString>

#include <exception>

class QWidget;

namespace tavrin
{

class Application
{
public:
    // The application title: the caption of every failure message box.
    static void setTitle(const QString& title);
    static QString title();

    // Installs the top-level handler: a message box captioned with the title, stop icon, OK, and the message
    // with the period rule.
    static void installTopLevelHandler();
    // What the top-level handler does with a failure (shows the box modally and returns when it is closed).
    // A close of the main window asked for meanwhile waits until the box is dismissed.
    static void showFailure(const std::exception& failure);

    // The last resort for a failure that escapes start-up: the "Application Error" box, shown modally.
    static void showStartupFailure(const std::exception& failure);

    // Lets Qt handle every pending event (repaints included) once.
    static void processMessages();

    // True while a read or write runs, or while the message of a failure is shown.
    static bool operationRunning();

    // Marks a read or write (and the command that started it) as running for its lifetime. A close asked for
    // meanwhile (see `deferClose`) is carried out once the outermost operation has ended.
    class Operation
    {
    public:
        Operation();
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        int m_failures; // failures in flight when it began: more at its end means it ends by a failure
    };

    // Called by the main window's close event while an operation runs: remembers the close of `window` for later.
    static void deferClose(QWidget* window);
};

} // namespace tavrin
