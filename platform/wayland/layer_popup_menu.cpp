// The menu as an xdg popup of the layer surface, drawn by QMenu and driven by the pointer.
#include "platform/wayland/layer_popup_menu.h"

#include <linux/input-event-codes.h>

#include <QTimer>

#include "xdg-shell-client-protocol.h"

namespace pelmor {

// Shows a QMenu without showing the widget itself: the menu is sized and rendered into an xdg
// popup, and its active action is set by hand. Pointer and key events move the highlight through
// select(), which repaints, and a choice ends in chooseActive(), which closes the popup before the
// action runs. armed_ keeps the release of the opening press from choosing until the pointer has
// reached an item or a button has been pressed anew.
LayerPopupMenu::LayerPopupMenu(WaylandConnection& connection, QMenu& menu)
    : menu_(menu),
      popup_(
          connection, [this](QPainter& painter) { menu_.render(&painter); },
          [this] { menu_.setActiveAction(nullptr); }) {}

LayerPopupMenu::~LayerPopupMenu() {
    close();
}

void LayerPopupMenu::open(zwlr_layer_surface_v1* parent, QPoint at, std::uint32_t serial,
                          int scale) {
    close();
    // The widget is not shown, so what showing would do is done here: the style has to be in force
    // before the size hint is taken, and render() and actionAt() go by the size set.
    menu_.ensurePolished();
    const QSize size = menu_.sizeHint();
    menu_.resize(size);
    menu_.setActiveAction(nullptr);
    armed_ = false;
    // Kept on the screen as a menu is: slid, or flipped to the other side of the pointer.
    const std::uint32_t adjustment = XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                     XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y |
                                     XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_X |
                                     XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y;
    popup_.open(parent, size, {at, QPoint(), adjustment, true}, scale);
    // xdg-shell wants the grab before the popup is mapped, so it stands between creating the popup
    // and update(), which makes the first commit.
    popup_.grab(serial);
    popup_.update();
}

void LayerPopupMenu::close() {
    popup_.close();
    menu_.setActiveAction(nullptr);
}

void LayerPopupMenu::pointerMoved(QPointF at) {
    QAction* action = menu_.actionAt(at.toPoint());
    // No item is active after open(), so the first one reached arms the menu; motion over no item
    // then leaves both sides null and does not.
    if (action != menu_.activeAction()) {
        armed_ = true;
        select(action);
    }
}

void LayerPopupMenu::pointerLeft() {
    select(nullptr);
}

void LayerPopupMenu::pointerButton(bool pressed) {
    if (pressed) {
        armed_ = true;
        return;
    }
    if (armed_) {
        chooseActive();
    }
}

void LayerPopupMenu::keyPressed(std::uint32_t key, char32_t character) {
    if (QAction* item = itemFor(character)) {
        select(item);
        chooseActive();
        return;
    }
    switch (key) {
        case KEY_ESC:
            close();
            break;
        case KEY_UP:
            step(-1);
            break;
        case KEY_DOWN:
            step(1);
            break;
        case KEY_ENTER:
        case KEY_KPENTER:
        case KEY_SPACE:
            chooseActive();
            break;
        default:
            break;
    }
}

void LayerPopupMenu::select(QAction* action) {
    // Treated as no item, so the highlight goes and chooseActive() cannot trigger a separator or a
    // disabled action.
    if (action && (action->isSeparator() || !action->isEnabled())) {
        action = nullptr;
    }
    if (action != menu_.activeAction()) {
        menu_.setActiveAction(action);
        popup_.update();
    }
}

void LayerPopupMenu::step(int direction) {
    const QList<QAction*> actions = menu_.actions();
    const auto count = actions.size();
    qsizetype index = actions.indexOf(menu_.activeAction());
    for (qsizetype tried = 0; tried < count; ++tried) {
        // With no active item, down starts at 0 and up at the last. Among 4 items, up from 0 gives
        // (0 - 1 + 4) % 4 = 3; adding count keeps the remainder from going negative. After count
        // tries without a usable item, the highlight stays as it is.
        index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
        if (!actions[index]->isSeparator() && actions[index]->isEnabled()) {
            select(actions[index]);
            return;
        }
    }
}

QAction* LayerPopupMenu::itemFor(char32_t character) const {
    if (character == 0) {
        return nullptr;
    }
    const QString typed = QString::fromUcs4(&character, 1).toUpper();
    for (QAction* action : menu_.actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        // mnemonic() gives Alt with the letter, and key() drops the Alt: "&Quit" is compared as
        // "Q" with the typed character in upper case.
        if (!mnemonic.isEmpty() && action->isEnabled() &&
            QKeySequence(mnemonic[0].key()).toString() == typed) {
            return action;
        }
    }
    return nullptr;
}

void LayerPopupMenu::chooseActive() {
    // Read before close(), which clears the active action. As the timer's context object, an
    // action destroyed in the meantime is not triggered.
    QAction* action = menu_.activeAction();
    close();
    if (action) {
        // Run once this event's dispatch is over: a command may open a modal dialog.
        QTimer::singleShot(0, action, [action] { action->trigger(); });
    }
}

}  // namespace pelmor
