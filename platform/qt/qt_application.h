// The application object: Qt's, plus what the program's entry point and handlers expect of it.
#pragma once

#include <QApplication>
#include <QMenu>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "monitor/window_ops.h"
#include "platform/qt/qt_program_window.h"

namespace pelmor {

class QtApplication : public QApplication {
    Q_OBJECT

public:
    QtApplication(int& argc, char** argv);

    // Dispatches an event; an exception escaping a handler is shown and the program runs on.
    bool notify(QObject* receiver, QEvent* event) override;
};

// Makes the main window that the desktop can show, with the popup menu it opens.
using MainWindowMaker = std::function<std::unique_ptr<QtProgramWindow>(QMenu& popupMenu)>;

// Creates the main window, the icon and their logic, and runs the event loop until the window
// closes; with an `extraSaveInterval`, the settings are saved that often besides every minute.
// `runEnded` runs once the loop has ended, the final save done, before anything is torn down.
// Exceptions of start-up reach the caller; those of handlers are shown where they are
// dispatched.
void runApplication(QtApplication& app, const MainWindowMaker& makeWindow,
                    std::chrono::milliseconds extraSaveInterval = {},
                    const std::function<void()>& runEnded = {});

// Ends the process with status 0 at once, without Qt's teardown, where nothing waits for it:
// call only when every file is written and unlocked. Returns where a session manager is
// connected, which is told goodbye by the teardown.
void endWithoutTeardown();

// Writes one line about a problem on standard error, "pelmor: " first.
void reportProblem(std::string_view line);

// Shows an exception's message in the standard error box captioned "Pelmor", or on standard
// error where there is no display.
void showException(const std::exception& error);

// The desktop's warning sound where a display exists, else the terminal bell. Needs no
// application object.
void warningBeep();

// The local wall clock.
class LocalClock : public Clock {
public:
    int minuteOfHour() override;
};

}  // namespace pelmor
