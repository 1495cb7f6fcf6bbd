// The tray icon: sharp pictures at every tray size; clicks become the window's click, restore
// and menu handlers.
#include "platform/qt/qt_tray_icon.h"

#include <QApplication>
#include <QCursor>
#include <QStyleHints>

#include <cstdlib>

#include "monitor/Main.h"
#include "platform/linux/icon_theme_place.h"
#include "platform/linux/settings_path.h"
#include "platform/qt/qt_pictures.h"

namespace pelmor {

namespace {

// The D-Bus item offers the picture at every size a host may ask for, each sharp: hosts smooth
// whatever they scale.
QList<QImage> itemPixmaps(int index) {
    const Picture art = statusImage(index);
    QList<QImage> pixmaps;
    for (const int size : trayPictureSizes) {
        pixmaps.push_back(toQImage(fitToSquare(art, size)));
    }
    return pixmaps;
}

// The themes beside the executable, where a build tree or an installation keeps the status
// icons; hosts find them there by name at the device size they need.
std::optional<std::string> findIconThemes() {
    return iconThemesBeside(executableDirectory());
}

}  // namespace

void QtTrayIcon::showIcon() {
    const QString name =
        iconThemes_ ? QString::fromUtf8(statusIconName(index_).data(),
                                        static_cast<qsizetype>(statusIconName(index_).size()))
                    : QString();
    item_.setIcon(name, itemPixmaps(index_));
}

QtTrayIcon::QtTrayIcon(QMenu& popupMenu, QtProgramWindow& window)
    : popupMenu_(popupMenu),
      window_(window),
      clicks_(QGuiApplication::styleHints()->mouseDoubleClickInterval()),
      iconThemes_(findIconThemes()),
      item_(popupMenu) {
    if (iconThemes_) {
        item_.setIconThemePath(QString::fromStdString(
            iconThemeSearchPath(*iconThemes_, std::getenv("XDG_DATA_DIRS"))));
    }
    showIcon();
    clock_.start();
    connect(&item_, &StatusNotifierItem::activated, this, [this](const QString& token) {
        window_.holdActivationToken(token);
        run(clicks_.activated(clock_.elapsed(), !window_.isVisible()));
        window_.dropActivationToken();
    });
    connect(&item_, &StatusNotifierItem::menuRequested, this, &QtTrayIcon::openMenu);
    connect(&item_, &StatusNotifierItem::stateChanged, this, &QtTrayIcon::updateX11Icon);
    // The X11 notification area exists only for a program that runs on X11.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        x11Icon_ = std::make_unique<X11TrayIcon>(
            QGuiApplication::styleHints()->mouseDoubleClickInterval());
        x11Icon_->setPicture(statusImage(index_));
        // It acts on releases, and on a double click with any button.
        connect(x11Icon_.get(), &X11TrayIcon::released, this, [this](int button) {
            if (button == 1) {
                click();
            } else if (button == 3) {
                openMenu();
            }
        });
        connect(x11Icon_.get(), &X11TrayIcon::doubleClicked, this, &QtTrayIcon::restoreStep);
    }
}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::setHint(std::string_view text) {
    if (!tooltip_.set(text)) {
        return;
    }
    hint_ = QString::fromStdString(tooltip_.text());
    item_.setToolTip(hint_);
    if (x11Icon_) {
        x11Icon_->setToolTip(hint_);
    }
}

void QtTrayIcon::setIconIndex(int index) {
    if (index < psOnLine || index > psCritical || index == index_) {
        return;
    }
    index_ = index;
    showIcon();
    if (x11Icon_) {
        x11Icon_->setPicture(statusImage(index_));
    }
}

// Only what a notification area really holds: the item a host's watcher lists, or the X11 icon
// embedded and mapped in a notification area.
bool QtTrayIcon::isShown() const {
    return item_.isRegistered() || (x11Icon_ && x11Icon_->isEmbedded());
}

void QtTrayIcon::setVisible(bool visible) {
    wanted_ = visible;
    item_.setWanted(visible);
    updateX11Icon();
}

// The X11 icon shows while no D-Bus host does; while a new watcher has not said yet whether it
// has one, a wanted icon stays as it is, so that it never shows beside the item. An icon no
// longer wanted goes at once.
void QtTrayIcon::updateX11Icon() {
    if (!x11Icon_ || (item_.hostUnknown() && wanted_)) {
        return;
    }
    x11Icon_->setWanted(wanted_ && !item_.hostPresent());
}

// At the cursor: after a right-button release on the X11 icon, or when a D-Bus host asks for
// the menu (rather than showing the exported one itself).
void QtTrayIcon::openMenu() {
    if (!popupMenu_.isVisible()) {
        popupMenu_.popup(QCursor::pos());
    }
}

void QtTrayIcon::run(TrayClickFilter::Action action) {
    if (action == TrayClickFilter::Action::DoubleClick) {
        restoreStep();
    }
    click();
}

void QtTrayIcon::restoreStep() {
    if (frm_) {
        frm_->TrayIconRestoreStep();
    }
}

void QtTrayIcon::click() {
    if (frm_) {
        frm_->TrayIconClick();
    }
}

}  // namespace pelmor
