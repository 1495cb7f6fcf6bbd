// Exception box, warning beep and the local clock for the Qt front end.
#include "platform/qt/qt_application.h"

#include <xcb/xcb.h>
#include <QMessageBox>
#include <QTime>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/terminal_bell.h"
#include "res/texts.h"

namespace pelmor {

QtApplication::QtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QtApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(error);
        return false;
    }
}

void showException(const std::exception& error) {
    std::fprintf(stderr, "pelmor: %s\n", error.what());
    if (qApp && !QGuiApplication::platformName().isEmpty() &&
        QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QMessageBox::critical(nullptr, QString::fromUtf8(kApplicationTitle),
                              QString::fromUtf8(error.what()));
    }
}

void warningBeep() {
    // The X11 bell is the desktop's warning sound; without a display, the terminal's.
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        if (xcb_connection_t* c = xcb_connect(nullptr, nullptr); !xcb_connection_has_error(c)) {
            xcb_bell(c, 0);
            xcb_flush(c);
            xcb_disconnect(c);
            return;
        } else {
            xcb_disconnect(c);
        }
    }
    ringTerminalBell();
}

int LocalClock::minuteOfHour() {
    return QTime::currentTime().minute();
}

}  // namespace pelmor
