// The tray icon: sharp pictures at every tray size; clicks become the window's click, restore
// and menu handlers.
#include "platform/qt/qt_tray_icon.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleHints>

#include "monitor/Main.h"
#include "platform/qt/qt_pictures.h"

namespace pelmor {

namespace {

// The tooltip holds at most 63 characters; a longer text is refused.
constexpr qsizetype kMaxTooltip = 63;

// Tray sizes that are no whole multiple of the 16-pixel pictures: X11 notification areas draw
// their icons at 22 or 24 pixels. Given no picture of that size, Qt would shrink the 32-pixel
// one smoothly and blur it.
constexpr std::array<int, 2> kPaddedTraySizes{22, 24};

// The 16-pixel picture centred, unscaled, on a transparent square of `size` pixels.
QPixmap centred(const QImage& picture, int size) {
    QImage square(size, size, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((size - picture.width()) / 2, (size - picture.height()) / 2, picture);
    painter.end();
    return QPixmap::fromImage(square);
}

// Status image `index` at every size a notification area asks for, each one sharp.
QIcon trayImage(int index) {
    QIcon icon = statusIcon(index);
    const QImage picture = toQImage(statusImage(index));
    for (const int size : kPaddedTraySizes) {
        icon.addPixmap(centred(picture, size));
    }
    return icon;
}

}  // namespace

QtTrayIcon::QtTrayIcon(QMenu& popupMenu, QWidget& window)
    : window_(window), clicks_(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
    for (int i = 0; i < static_cast<int>(images_.size()); ++i) {
        images_[static_cast<std::size_t>(i)] = trayImage(i);
    }
    icon_.setIcon(images_[0]);  // until the first state is known
    icon_.setContextMenu(&popupMenu);
    clock_.start();
    connect(&icon_, &QSystemTrayIcon::activated, this, &QtTrayIcon::activated);
    // Qt's X11 icon acts when a button is pressed and knows only a left double click; the
    // filter makes it act on releases and on a double click with any button instead.
    qApp->installEventFilter(this);
}

bool QtTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->inherits("QSystemTrayIconSys")) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            return true;
        case QEvent::MouseButtonDblClick:
            // The press of the second click; its release then raises the click as usual.
            restoreStep();
            return true;
        case QEvent::MouseButtonRelease: {
            const auto button = static_cast<QMouseEvent*>(event)->button();
            if (button == Qt::LeftButton) {
                click();
            } else if (button == Qt::RightButton) {
                openMenu();
            }
            return true;
        }
        default:
            return false;
    }
}

void QtTrayIcon::setHint(std::string_view text) {
    const QString hint = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (hint.size() <= kMaxTooltip && hint != icon_.toolTip()) {
        icon_.setToolTip(hint);
    }
}

void QtTrayIcon::setIconIndex(int index) {
    if (index >= 0 && index < static_cast<int>(images_.size())) {
        icon_.setIcon(images_[static_cast<std::size_t>(index)]);
    }
}

bool QtTrayIcon::isVisible() const {
    // Shown means really shown: wanted, and a notification area there to show it.
    return icon_.isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::setVisible(bool visible) {
    if (icon_.isVisible() != visible) {
        icon_.setVisible(visible);
    }
}

void QtTrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            run(clicks_.activated(clock_.elapsed()));
            break;
        case QSystemTrayIcon::DoubleClick:
            run(clicks_.doubleClicked());
            break;
        case QSystemTrayIcon::Context:
            openMenu();
            break;
        default:
            break;
    }
}

// At the cursor: after a right-button release on the X11 icon, or when a D-Bus host asks for
// the menu (rather than showing the exported one itself), which Qt leaves unanswered.
void QtTrayIcon::openMenu() {
    QMenu* menu = icon_.contextMenu();
    if (menu && !menu->isVisible()) {
        menu->popup(QCursor::pos());
    }
}

void QtTrayIcon::run(TrayClickFilter::Action action) {
    if (action == TrayClickFilter::Action::DoubleClick) {
        restoreStep();
    }
    click();
}

void QtTrayIcon::restoreStep() {
    if (!frm_) {
        return;
    }
    // Bring a minimised window back, then the handler toggles it.
    if (window_.isMinimized()) {
        window_.showNormal();
    }
    frm_->TrayIconRestore();
}

void QtTrayIcon::click() {
    if (frm_) {
        frm_->TrayIconClick();
    }
}

}  // namespace pelmor
