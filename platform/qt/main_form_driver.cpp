// The sampling timer, and the core's steps at the end of a run: save, and end the event loop.
#include "platform/qt/main_form_driver.h"

#include <QCoreApplication>
#include <QEvent>

#include "monitor/Main.h"

namespace pelmor {

MainFormDriver::MainFormDriver() {
    connect(&timerBase_, &QTimer::timeout, this, [this] {
        if (frm_) {
            frm_->TimerBaseTimer();
        }
    });
    qApp->installEventFilter(this);
}

void MainFormDriver::startTimerBase(int intervalMs) {
    timerBase_.start(intervalMs);
}

bool MainFormDriver::eventFilter(QObject* watched, QEvent* event) {
    // The program quits only after its own close has ended it; any other quit is the session
    // manager's when the session really ends.
    if (watched == qApp && event->type() == QEvent::Quit) {
        carryOut(end_.sessionEnds());
    }
    return false;
}

void MainFormDriver::carryOut(EndStep step) {
    if (saves(step) && frm_) {
        frm_->FormCloseQuery();
    }
    if (ends(step)) {
        timerBase_.stop();
        QCoreApplication::quit();
    }
}

}  // namespace pelmor
