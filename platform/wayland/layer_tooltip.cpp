// The tooltip as an xdg popup of the layer surface, without a grab.
#include "platform/wayland/layer_tooltip.h"

#include <QLabel>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QToolTip>

#include "xdg-shell-client-protocol.h"

namespace pelmor {

namespace {

// As long as Qt waits before it shows a tooltip, and shows one of a few words.
constexpr int kWakeUpMs = 700;
constexpr int kShownMs = 10000;
// Below and right of the pointer's tip, clear of the arrow, as Qt puts its tooltips.
constexpr QPoint kOffset{2, 16};

}  // namespace

// A label drawn as Qt draws its tooltips: the style's tooltip panel under the text.
class TipLabel : public QLabel {
public:
    TipLabel() {
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setPalette(QToolTip::palette());
        setFont(QToolTip::font());
        ensurePolished();
        setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
        setFrameStyle(QFrame::NoFrame);
        setAlignment(Qt::AlignLeft);
        setIndent(1);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QStylePainter painter(this);
        QStyleOptionFrame option;
        option.initFrom(this);
        painter.drawPrimitive(QStyle::PE_PanelTipLabel, option);
        painter.end();
        QLabel::paintEvent(event);
    }
};

LayerTooltip::LayerTooltip(WaylandConnection& connection)
    : label_(std::make_unique<TipLabel>()),
      popup_(
          connection, [this](QPainter& painter) { label_->render(&painter); }, [this] { hide(); }) {
    wakeUp_.setSingleShot(true);
    wakeUp_.setInterval(kWakeUpMs);
    QObject::connect(&wakeUp_, &QTimer::timeout, [this] { show(); });
    fallAsleep_.setSingleShot(true);
    fallAsleep_.setInterval(kShownMs);
    QObject::connect(&fallAsleep_, &QTimer::timeout, [this] { hide(); });
}

LayerTooltip::~LayerTooltip() {
    hide();
}

void LayerTooltip::setText(const QString& text) {
    if (text == label_->text()) {
        return;
    }
    label_->setText(text);
    if (popup_.isOpen()) {
        // Shown: again at the new size.
        const QPoint at = at_;
        zwlr_layer_surface_v1* parent = parent_;
        hide();
        parent_ = parent;
        at_ = at;
        show();
    }
}

void LayerTooltip::pointerRestsAt(zwlr_layer_surface_v1* parent, QPoint at, int scale) {
    parent_ = parent;
    at_ = at;
    scale_ = scale;
    if (!popup_.isOpen()) {
        wakeUp_.start();
    }
}

void LayerTooltip::hide() {
    wakeUp_.stop();
    fallAsleep_.stop();
    parent_ = nullptr;
    popup_.close();
}

void LayerTooltip::show() {
    if (!parent_ || label_->text().isEmpty() || popup_.isOpen()) {
        return;
    }
    label_->adjustSize();
    // Below and right of the pointer, moved along the edge or above it to stay on the screen;
    // the pointer reaches the window through it.
    const std::uint32_t adjustment =
        XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y;
    popup_.open(parent_, label_->size(), {at_, kOffset, adjustment, false}, scale_);
    popup_.update();
    fallAsleep_.start();
}

}  // namespace pelmor
