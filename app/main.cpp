// Pelmor's entry point: marks the running copy, runs the program, shows what escaped.
#include <array>
#include <exception>
#include <optional>

#include "platform/linux/instance_marker.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_pictures.h"
#include "res/texts.h"

using namespace pelmor;

int main(int argc, char** argv) {
    std::optional<InstanceMarker> marker =
        InstanceMarker::create(kInstanceMarkerName, instanceMarkerDirectory(kInstanceMarkerName));
    if (!marker) {
        warningBeep();
        return -1;
    }

    // On a Wayland session the window goes through XWayland: only X11 lets it place itself and
    // stay on top.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && qEnvironmentVariableIsSet("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    // The command line is not read: Qt gets the program's name alone, so that none of its own
    // options (-platform, -style, -display, ...) changes how the program runs or what it says.
    char fallbackName[] = "pelmor";
    std::array<char*, 2> qtArgv{argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    QtApplication app(qtArgc, qtArgv.data());
    try {
        QtApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
        QtApplication::setQuitOnLastWindowClosed(false);
        QtApplication::setWindowIcon(applicationIcon());
        runApplication(app);
    } catch (const std::exception& error) {
        showException(error);
    }
    marker->release();
    return 0;
}
