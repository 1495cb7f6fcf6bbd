// Tray clicks become the window's click, restore and menu handlers.
#include "platform/qt/qt_tray_icon.h"

#include <QApplication>
#include <QStyleHints>

#include "monitor/Main.h"
#include "platform/qt/qt_pictures.h"

namespace pelmor {

namespace {

// The tooltip holds at most 63 characters; a longer text is refused.
constexpr qsizetype kMaxTooltip = 63;

}  // namespace

QtTrayIcon::QtTrayIcon(QMenu& popupMenu, QWidget& window)
    : window_(window), clicks_(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
    for (int i = 0; i < static_cast<int>(images_.size()); ++i) {
        images_[static_cast<std::size_t>(i)] = statusIcon(i);
    }
    icon_.setIcon(images_[0]);  // until the first state is known
    icon_.setContextMenu(&popupMenu);
    clock_.start();
    connect(&icon_, &QSystemTrayIcon::activated, this, &QtTrayIcon::activated);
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
        default:
            break;  // the menu opens by itself
    }
}

void QtTrayIcon::run(TrayClickFilter::Action action) {
    if (!frm_) {
        return;
    }
    if (action == TrayClickFilter::Action::DoubleClick) {
        // The restore step: bring a minimised window back, then the handler toggles it.
        if (window_.isMinimized()) {
            window_.showNormal();
        }
        frm_->TrayIconRestore();
    }
    frm_->TrayIconClick();
}

}  // namespace pelmor
