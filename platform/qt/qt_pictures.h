// The program's pictures as Qt images and icons.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

#include "res/pictures.h"

namespace pelmor {

QImage toQImage(const Picture& picture);

// `art` on a transparent square of `side` pixels: enlarged by the largest whole factor that
// fits and centred, so no pixel is smoothed; shrunk only where the square is smaller than it.
QImage pixelArtSquare(const QImage& art, int side);

// An icon that draws pixel art as pixelArtSquare does, at whatever size it is asked for:
// hosts that scale a given picture to their own size would blur it. `arts` are drawings of one
// picture at their own sizes, smallest first; each size takes the largest that fits.
QIcon pixelArtIcon(const QList<QImage>& arts);

// The application icon: the 16-pixel drawing, or the 32-pixel one enlarged by whole factors.
QIcon applicationIcon();

}  // namespace pelmor
