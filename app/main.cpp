// Pelmor's entry point: marks the running copy, creates the main window, runs the event loop.
#include <QMenu>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

#include "monitor/Main.h"
#include "monitor/main_form.h"
#include "platform/linux/instance_marker.h"
#include "platform/linux/posix_file_store.h"
#include "platform/linux/settings_path.h"
#include "platform/linux/sysfs_power.h"
#include "platform/linux/termination_signals.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_pictures.h"
#include "platform/qt/qt_tray_icon.h"
#include "platform/wayland/desktop_path.h"
#include "platform/wayland/layer_shell_window.h"
#include "platform/wayland/wayland_connection.h"
#include "res/texts.h"

namespace {

using namespace pelmor;

// The popup menu of the window and the icon: mnuAbout, N1, mnuExit.
struct PopupMenu {
    PopupMenu() {
        mnuAbout = menu.addAction(QString::fromUtf8(kMenuAboutCaption));
        menu.addSeparator();  // N1
        mnuExit = menu.addAction(QString::fromUtf8(kMenuExitCaption));
    }
    QMenu menu;
    QAction* mnuAbout;
    QAction* mnuExit;
};

void reportFileProblem(std::string_view line) {
    std::fprintf(stderr, "pelmor: %.*s\n", static_cast<int>(line.size()), line.data());
}

ScreenSize primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(0, 0);
    return {size.width(), size.height()};
}

std::vector<ScreenRect> screenLayout() {
    std::vector<ScreenRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        screens.push_back({area.x(), area.y(), area.width(), area.height()});
    }
    return screens;
}

// A monitor unplugged or a resolution lowered can leave the window on no screen: the window's
// logic then brings it back. Changes come in bursts (a screen goes, another grows), so the
// layout is looked at once they have settled, at the next turn of the event loop.
void watchScreenLayout(QtApplication& app, QObject& window, TfrmMain& frmMain) {
    auto* settle = new QTimer(&window);  // goes with the window
    settle->setSingleShot(true);
    settle->setInterval(0);
    QObject::connect(settle, &QTimer::timeout, [&frmMain] {
        frmMain.ScreenLayoutChanged(screenLayout(),
                                    WindowSize{kMainClientWidth, kMainClientHeight});
    });
    const auto watch = [settle](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, settle, qOverload<>(&QTimer::start));
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    QObject::connect(&app, &QGuiApplication::screenAdded, settle, [settle, watch](QScreen* s) {
        watch(s);
        settle->start();
    });
    QObject::connect(&app, &QGuiApplication::screenRemoved, settle, qOverload<>(&QTimer::start));
}

// Shows the window at start, active as a window shown at start is on Windows.
void showAtStart(QtMainWindow& window) {
    window.show();
    window.activateWindow();
}
void showAtStart(LayerShellWindow& window) {
    window.setVisible(true);
}

// Creates the window's logic, and runs the event loop until the window closes. `trayOwner` is
// what the tray icon's restore step brings back when it is minimised.
template <class Window>
void runMainWindow(QtApplication& app, PopupMenu& menu, Window& window, QWidget& trayOwner) {
    QMenu& popupMenu = menu.menu;
    QtTrayIcon tray(popupMenu, trayOwner);
    SysfsPowerSource power;
    LocalClock clock;
    PosixFileStore files;
    SettingsFile settings(settingsFilePath(), files, reportFileProblem);

    TfrmMain frmMain(MainServices{power, clock, settings, window, tray, primaryScreenSize()});
    window.attach(frmMain);
    tray.attach(frmMain);

    QObject::connect(menu.mnuAbout, &QAction::triggered, [&] { frmMain.mnuAboutClick(); });
    QObject::connect(menu.mnuExit, &QAction::triggered, [&] { frmMain.mnuExitClick(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, [&](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) {
            frmMain.AppActivate();
        } else {
            frmMain.AppDeactivate();
        }
    });

    // The end of the session, from a signal or the session manager, closes the window the
    // ordinary way, which saves the settings file.
    std::optional<QSocketNotifier> signalNotifier;
    if (const int fd = installTerminationSignalHandlers(); fd >= 0) {
        signalNotifier.emplace(fd, QSocketNotifier::Read);
        QObject::connect(&*signalNotifier, &QSocketNotifier::activated, [&] {
            if (drainTerminationSignals().any()) {
                window.close();
            }
        });
    } else {
        reportFileProblem(
            "cannot watch for the end of the session; the settings are still "
            "saved every minute");
    }
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [&](QSessionManager&) { window.close(); });

    watchScreenLayout(app, window, frmMain);

    QTimer timerBase;
    timerBase.setInterval(kTimerBaseInterval);
    QObject::connect(&timerBase, &QTimer::timeout, [&] { frmMain.TimerBaseTimer(); });
    timerBase.start();

    frmMain.FormCreate();
    showAtStart(window);
    QtApplication::exec();
}

// The window of the path chosen at start. A compositor that offered a layer shell to the probe
// but not to the window gets a plain window.
void runOnPath(QtApplication& app, DesktopPath path) {
    PopupMenu menu;
    if (path == DesktopPath::LayerShell) {
        if (std::unique_ptr<WaylandConnection> connection = WaylandConnection::open()) {
            LayerShellWindow window(std::move(connection), menu.menu);
            QWidget neverMinimised;  // a layer surface cannot be minimised
            runMainWindow(app, menu, window, neverMinimised);
            return;
        }
        reportFileProblem("the compositor's layer shell cannot be reached: a plain window");
    }
    QtMainWindow window(menu.menu);
    runMainWindow(app, menu, window, window);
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
        reportFileProblem(path.notice);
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
        runOnPath(app, path.path);
    } catch (const std::exception& error) {
        showException(error);
    }
    marker->release();
    return 0;
}
