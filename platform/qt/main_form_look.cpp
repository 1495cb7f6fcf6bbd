// Painting the main window's strip, graph and indicator square.
#include "platform/qt/main_form_look.h"

#include <QApplication>
#include <QPalette>

#include "monitor/main_form.h"
#include "platform/qt/qt_form_layout.h"

namespace pelmor {

namespace {

// A shape as the window draws it: filled, with a one-pixel outline on its edge pixels.
void paintShape(QPainter& painter, const QRect& rect, const QColor& brush, const QColor& pen) {
    painter.fillRect(rect, pen);
    painter.fillRect(rect.adjusted(1, 1, -1, -1), brush);
}

}  // namespace

QColor captionColor(CaptionColor color) {
    // The desktop's colours for an active and an inactive selection stand for the caption
    // colours; where a style gives both the same, the inactive one falls back to its mid tone.
    const QPalette palette = QApplication::palette();
    const QColor active = palette.color(QPalette::Active, QPalette::Highlight);
    if (color == CaptionColor::Active) {
        return active;
    }
    const QColor inactive = palette.color(QPalette::Inactive, QPalette::Highlight);
    return inactive != active ? inactive : palette.color(QPalette::Inactive, QPalette::Mid);
}

QImage graphImage(const Canvas& surface) {
    const auto* bits = reinterpret_cast<const uchar*>(surface.pixels().data());
    return QImage(bits, surface.width(), surface.height(),
                  static_cast<qsizetype>(surface.width()) * 4, QImage::Format_RGB32)
        .copy();
}

void paintMainForm(QPainter& painter, const MainFormLook& look) {
    // Whole-number scale factors with nearest-neighbour sampling keep the pixels sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    paintShape(painter, toQRect(kStripRect), look.stripBrush, look.stripPen);
    if (!look.graph.isNull()) {
        painter.drawImage(toQRect(kGraphRect), look.graph);
    }
    paintShape(painter, toQRect(kIndicatorRect), look.indicator, Qt::black);
}

}  // namespace pelmor
