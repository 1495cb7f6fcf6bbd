// What the main window shows, painted the same by every front end that draws it with Qt.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include "monitor/canvas.h"
#include "monitor/colors.h"

namespace pelmor {

struct MainFormLook {
    // spBar: the shape's defaults (white, black outline) until the first activation change.
    QColor stripBrush = Qt::white;
    QColor stripPen = Qt::black;
    QColor indicator = Qt::white;  // spBat: white until the first state
    QImage graph;                  // Image1
};

// The desktop's colour that stands for the caption colour of an active or inactive window.
QColor captionColor(CaptionColor color);

// The graph surface as an image.
QImage graphImage(const Canvas& surface);

// Paints the strip, the graph and the indicator at the design size; a whole-number scale set
// on the painter enlarges them pixel for pixel.
void paintMainForm(QPainter& painter, const MainFormLook& look);

}  // namespace pelmor
