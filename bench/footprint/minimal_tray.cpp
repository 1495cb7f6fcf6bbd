// The floor Pelmor's whole-program footprint is measured against: a minimal Qt 6 program with
// a small window, a 5-second timer that updates the tray icon's tooltip, and a tray icon.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(104, 32);
    window.show();

    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.show();

    int ticks = 0;
    QTimer timer;
    timer.setInterval(5000);
    QObject::connect(&timer, &QTimer::timeout, [&] { tray.setToolTip(QString::number(++ticks)); });
    timer.start();
    return QApplication::exec();
}
