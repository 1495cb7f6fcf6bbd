// The token goes to Qt's Wayland platform through the one place it reads one from.
#include "platform/qt/window_activation.h"

#include <QApplication>
#include <QWidget>

#include "platform/qt/x11_window_state.h"

namespace pelmor {

namespace {

constexpr const char* kTokenVariable = "XDG_ACTIVATION_TOKEN";

}  // namespace

void activateWithToken(QWidget& window, const QString& token) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (!token.isEmpty()) {
            setStartupId(window, token.toUtf8());
        }
        activateAtCurrentTime(window);
        return;
    }
    if (!token.isEmpty()) {
        qputenv(kTokenVariable, token.toUtf8());
    }
    QWidget* modal = QApplication::activeModalWidget();
    (modal ? *modal : window).activateWindow();
    // Qt takes the variable out when it uses it; one it did not use must not serve a later
    // activation, nor reach a program started from here.
    qunsetenv(kTokenVariable);
}

}  // namespace pelmor
