// What every main window of the Qt program does around TfrmMain, whichever way the desktop
// shows the window: the sampling timer and the end of the run (its own close, the session
// manager's question, and the quit with which the session manager ends the program).
#pragma once

#include <QObject>
#include <QTimer>

#include "monitor/program_end.h"

namespace pelmor {

class TfrmMain;

class MainFormDriver : public QObject {
public:
    MainFormDriver();

    // The handlers to run; set once the window's logic exists.
    void attach(TfrmMain& frm) { frm_ = &frm; }
    TfrmMain* frm() const { return frm_; }

    // TimerBaseTimer every `intervalMs` until the run ends.
    void startTimerBase(int intervalMs);
    // Any request to close the main window: saves once and ends the run.
    void closeRequested() { carryOut(end_.closeRequested()); }
    // The session manager asks whether the session may end (it may yet be cancelled).
    void sessionEndQueried() { carryOut(end_.sessionEndQueried()); }

protected:
    // Watches the application for a quit the program did not ask for: the session's end.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Saves and ends the event loop as the step says.
    void carryOut(EndStep step);

    TfrmMain* frm_ = nullptr;
    QTimer timerBase_;
    ProgramEnd end_;
};

}  // namespace pelmor
