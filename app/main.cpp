// Pelmor's entry point: marks the running copy, chooses the window the desktop can show, runs
// the program, shows what escaped.
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "monitor/form_layout.h"
#include "platform/linux/instance_marker.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_pictures.h"
#include "platform/wayland/desktop_path.h"
#include "platform/wayland/layer_shell_window.h"
#include "platform/wayland/wayland_connection.h"
#include "res/texts.h"

#ifdef PELMOR_TEST_HOOKS
#include "app/test_hooks.h"
#endif

using namespace pelmor;

namespace {

// The window of the path chosen at start. A compositor that offered a layer shell to the probe
// but not to the window gets a plain window.
std::unique_ptr<QtProgramWindow> makeMainWindow(DesktopPath path, QMenu& popupMenu) {
    if (path == DesktopPath::LayerShell) {
        std::string problem;
        if (std::unique_ptr<WaylandConnection> connection = WaylandConnection::open(problem)) {
            return std::make_unique<LayerShellWindow>(std::move(connection), popupMenu);
        }
        reportProblem("the compositor's layer shell cannot be used (" + problem +
                      "): a plain window");
    }
    return std::make_unique<QtMainWindow>(popupMenu);
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<InstanceMarker> marker =
        InstanceMarker::create(kInstanceMarkerName, instanceMarkerDirectory(kInstanceMarkerName));
    if (!marker) {
        warningBeep();
        return -1;
    }

    const PathChoice path = chooseDesktopPath(qgetenv("QT_QPA_PLATFORM").toStdString(),
                                              probeWaylandDisplay, probeX11Display);
    if (!path.qtPlatform.empty()) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(path.qtPlatform));
    }
    if (!path.notice.empty()) {
        reportProblem(path.notice);
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    // Qt multiplies by QT_SCALE_FACTOR and QT_SCREEN_SCALE_FACTORS unrounded: 1.25 or 1.5 would
    // draw the pixel art with pixels of uneven sizes. Each takes the whole factor the screen's
    // own factor would get.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        bool isNumber = false;
        const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&isNumber);
        if (isNumber) {
            qputenv("QT_SCALE_FACTOR", QByteArray::number(wholeScaleFactor(scale)));
        }
    }
    if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) {
        qputenv("QT_SCREEN_SCALE_FACTORS",
                QByteArray::fromStdString(wholeScreenScaleFactors(
                    qgetenv("QT_SCREEN_SCALE_FACTORS").toStdString())));
    }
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
#ifdef PELMOR_TEST_HOOKS
        const std::chrono::milliseconds extraSaves = test_hooks::extraSaveInterval();
#else
        const std::chrono::milliseconds extraSaves{};
#endif
        // The final save is synced and its lock let go when the loop ends: with the marker
        // released too, nothing is left for the teardown to finish.
        runApplication(
            app, [&path](QMenu& popupMenu) { return makeMainWindow(path.path, popupMenu); },
            extraSaves, [&marker] {
                marker->release();
                endWithoutTeardown();
            });
    } catch (const std::exception& error) {
        showException(error);
    }
    marker->release();
    return 0;
}
