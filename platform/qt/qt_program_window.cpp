// The monitors as Qt sees them.
#include "platform/qt/qt_program_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace pelmor {

std::vector<ScreenRect> qtScreenLayout() {
    // The primary first: where no monitor shows 100,5, the window goes to that place on it.
    QList<QScreen*> ordered = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        ordered.removeOne(primary);
        ordered.prepend(primary);
    }
    std::vector<ScreenRect> screens;
    for (const QScreen* screen : ordered) {
        const QRect area = screen->geometry();
        screens.push_back({area.x(), area.y(), area.width(), area.height()});
    }
    return screens;
}

void QtProgramWindow::watchMonitors(QTimer& lookAgain) const {
    // On X11 these follow the RandR monitors, added and removed as well as resized.
    const auto watch = [&lookAgain](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, &lookAgain,
                         qOverload<>(&QTimer::start));
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    QObject::connect(qApp, &QGuiApplication::screenAdded, &lookAgain,
                     [&lookAgain, watch](QScreen* screen) {
                         watch(screen);
                         lookAgain.start();
                     });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, &lookAgain,
                     qOverload<>(&QTimer::start));
}

}  // namespace pelmor
