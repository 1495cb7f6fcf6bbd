// The tray icon's calls kept until the icon is made, then passed on in the order that shows it
// complete at once: tooltip and picture before it is offered.
#include "platform/qt/later_tray_icon.h"

namespace pelmor {

void LaterTrayIcon::make(TfrmMain& frm) {
    icon_ = std::make_unique<QtTrayIcon>(popupMenu_, window_);
    icon_->attach(frm);
    if (!hint_.empty()) {
        icon_->setHint(hint_);
    }
    if (index_ >= 0) {
        icon_->setIconIndex(index_);
    }
    icon_->setVisible(wanted_);
}

void LaterTrayIcon::setHint(std::string_view text) {
    if (icon_) {
        icon_->setHint(text);
    } else {
        hint_ = text;
    }
}

void LaterTrayIcon::setIconIndex(int index) {
    if (icon_) {
        icon_->setIconIndex(index);
    } else {
        index_ = index;
    }
}

void LaterTrayIcon::setVisible(bool visible) {
    wanted_ = visible;
    if (icon_) {
        icon_->setVisible(visible);
    }
}

}  // namespace pelmor
