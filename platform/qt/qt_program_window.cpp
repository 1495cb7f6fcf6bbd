// The monitors as Qt sees them.
#include "platform/qt/qt_program_window.h"

#include <QGuiApplication>
#include <QScreen>

namespace pelmor {

std::vector<ScreenRect> qtScreenLayout() {
    std::vector<ScreenRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        screens.push_back({area.x(), area.y(), area.width(), area.height()});
    }
    return screens;
}

}  // namespace pelmor
