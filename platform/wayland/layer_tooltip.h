// The layer-shell window's tooltip: Qt's tooltip look, painted into a popup surface beside the
// pointer, shown while the pointer rests over the window.
#pragma once

#include <QPoint>
#include <QString>
#include <QTimer>
#include <memory>

#include "platform/wayland/layer_popup_surface.h"

struct zwlr_layer_surface_v1;

namespace pelmor {

class WaylandConnection;
class TipLabel;

class LayerTooltip {
public:
    explicit LayerTooltip(WaylandConnection& connection);
    ~LayerTooltip();

    void setText(const QString& text);
    // The pointer rests at `at` in the parent surface: the tip shows after a while, there.
    void pointerRestsAt(zwlr_layer_surface_v1* parent, QPoint at, int scale);
    // The pointer left, was pressed, or the parent goes: no tip, and none coming.
    void hide();

private:
    void show();

    std::unique_ptr<TipLabel> label_;
    LayerPopupSurface popup_;
    QTimer wakeUp_;
    QTimer fallAsleep_;
    zwlr_layer_surface_v1* parent_ = nullptr;
    QPoint at_;
    int scale_ = 1;
};

}  // namespace pelmor
