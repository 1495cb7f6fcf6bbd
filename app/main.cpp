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
#include "res/texts.h"

namespace {

using namespace pelmor;

constexpr int kTimerBaseInterval = 5000;  // ms between samples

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
void watchScreenLayout(QtApplication& app, QtMainWindow& window, TfrmMain& frmMain) {
    auto* settle = new QTimer(&window);  // goes with the window
    settle->setSingleShot(true);
    settle->setInterval(0);
    QObject::connect(settle, &QTimer::timeout, [&window, &frmMain] {
        frmMain.ScreenLayoutChanged(screenLayout(), WindowSize{window.width(), window.height()});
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

// Creates the window and its logic, and runs the event loop until the window closes.
void runMainWindow(QtApplication& app) {
    QMenu popupMenu;
    QAction* mnuAbout = popupMenu.addAction(QString::fromUtf8(kMenuAboutCaption));
    popupMenu.addSeparator();  // N1
    QAction* mnuExit = popupMenu.addAction(QString::fromUtf8(kMenuExitCaption));

    QtMainWindow window(popupMenu);
    QtTrayIcon tray(popupMenu, window);
    SysfsPowerSource power;
    LocalClock clock;
    PosixFileStore files;
    SettingsFile settings(settingsFilePath(), files, reportFileProblem);

    TfrmMain frmMain(MainServices{power, clock, settings, window, tray, primaryScreenSize()});
    window.attach(frmMain);
    tray.attach(frmMain);

    QObject::connect(mnuAbout, &QAction::triggered, [&] { frmMain.mnuAboutClick(); });
    QObject::connect(mnuExit, &QAction::triggered, [&] { frmMain.mnuExitClick(); });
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
    window.show();
    window.activateWindow();  // as a window shown at start is on Windows
    QtApplication::exec();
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
        runMainWindow(app);
    } catch (const std::exception& error) {
        showException(error);
    }
    marker->release();
    return 0;
}
