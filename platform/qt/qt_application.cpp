// The Qt program: the main window, the icon and the dialog wired to TfrmMain, the event loop,
// and the exception box, warning beep and local clock around them.
#include "platform/qt/qt_application.h"

#include <xcb/xcb.h>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTime>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "monitor/Main.h"
#include "monitor/main_form.h"
#include "platform/linux/posix_file_store.h"
#include "platform/linux/settings_path.h"
#include "platform/linux/sysfs_power.h"
#include "platform/linux/terminal_bell.h"
#include "platform/linux/termination_signals.h"
#include "platform/qt/later_tray_icon.h"
#include "platform/qt/power_change_watch.h"
#include "res/texts.h"

namespace pelmor {

namespace {

ScreenSize primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(0, 0);
    return {size.width(), size.height()};
}

// What the stored position is checked against at start: the monitors where the window is placed.
StartScreens startScreens(const QtProgramWindow& window) {
    return {primaryScreenSize(), window.monitors(), {kMainClientWidth, kMainClientHeight}};
}

// A monitor added, unplugged or resized can bring the place the window waits for, or leave the
// window on no screen: the window's logic then moves it. Changes come in bursts (a screen goes,
// another grows), so the layout is looked at once they have settled, at the next turn of the
// event loop.
void watchScreenLayout(const QtProgramWindow& window, QTimer& settle, TfrmMain& frmMain) {
    settle.setSingleShot(true);
    settle.setInterval(0);
    QObject::connect(&settle, &QTimer::timeout, [&window, &frmMain] {
        frmMain.ScreenLayoutChanged(window.monitors(),
                                    WindowSize{kMainClientWidth, kMainClientHeight});
    });
    window.watchMonitors(settle);
}

}  // namespace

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

void reportProblem(std::string_view line) {
    std::fprintf(stderr, "pelmor: %.*s\n", static_cast<int>(line.size()), line.data());
}

void endWithoutTeardown() {
    if (qGuiApp && !qGuiApp->sessionId().isEmpty()) {
        return;
    }
    // The windows, the icon and the bus connections go with the process; freeing them one by
    // one (and loading fontconfig only to free it) would only delay the end.
    std::fflush(nullptr);
    std::_Exit(0);
}

void runApplication(QtApplication& app, const MainWindowMaker& makeWindow,
                    std::chrono::milliseconds extraSaveInterval,
                    const std::function<void()>& runEnded) {
    QMenu popupMenu;
    QAction* mnuAbout = popupMenu.addAction(QString::fromUtf8(kMenuAboutCaption));
    popupMenu.addSeparator();  // N1
    QAction* mnuExit = popupMenu.addAction(QString::fromUtf8(kMenuExitCaption));

    const std::unique_ptr<QtProgramWindow> mainWindow = makeWindow(popupMenu);
    QtProgramWindow& window = *mainWindow;
    LaterTrayIcon tray(popupMenu, window);
    SysfsPowerSource power;
    LocalClock clock;
    PosixFileStore files;
    SettingsFile settings(settingsFilePath(), files, reportProblem);

    TfrmMain frmMain(MainServices{power, clock, settings, window, tray, startScreens(window)});
    window.attach(frmMain);

    QObject::connect(mnuAbout, &QAction::triggered, [&] { frmMain.mnuAboutClick(); });
    QObject::connect(mnuExit, &QAction::triggered, [&] { frmMain.mnuExitClick(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, [&](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) {
            frmMain.AppActivate();
        } else {
            frmMain.AppDeactivate();
        }
    });

    // A termination signal closes the window the ordinary way, which saves the settings file.
    std::optional<QSocketNotifier> signalNotifier;
    if (const int fd = installTerminationSignalHandlers(); fd >= 0) {
        signalNotifier.emplace(fd, QSocketNotifier::Read);
        QObject::connect(&*signalNotifier, &QSocketNotifier::activated, [&] {
            if (drainTerminationSignals().any()) {
                window.close();
            }
        });
    } else {
        reportProblem(
            "cannot watch for the end of the session; the settings are still "
            "saved every minute");
    }
    // The session manager's question saves; the program ends when the session really does.
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [&](QSessionManager&) { window.sessionEndQueried(); });

    QTimer screenLayoutSettled;
    watchScreenLayout(window, screenLayoutSettled, frmMain);

    // Saves besides the minute's, which only the tests' build of the program asks for.
    QTimer extraSaves;
    if (extraSaveInterval.count() > 0) {
        QObject::connect(&extraSaves, &QTimer::timeout, [&] { frmMain.FormCloseQuery(); });
        extraSaves.start(extraSaveInterval);
    }

    // The first sample, logged and drawn before the window shows, which then shows the graph
    // from the start; its save waits until the window and the icon are on their way, and the
    // power announcements are connected to last.
    settings.holdSaves();
    frmMain.FormCreate();
    window.showAtStart();
    tray.make(frmMain);
    settings.writeHeldSave();
    // Between two ticks, an announced change or a resume shows at once; the supplies may have
    // come or gone then, so they are listed again. Where announcements reach the program, the
    // ticks read only the values of the supplies already found.
    PowerChangeWatch powerChanges([&] {
        power.lookAgain();
        frmMain.PowerStatusChanged();
    });
    if (powerChanges.hearsSupplies()) {
        power.keepSupplies();
    }
    QtApplication::exec();
    if (runEnded) {
        runEnded();
    }
}

}  // namespace pelmor
