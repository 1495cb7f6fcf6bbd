// The program's pictures as Qt images and icons.
#pragma once

#include <QIcon>
#include <QImage>

#include "res/pictures.h"

namespace pelmor {

QImage toQImage(const Picture& picture);

// `art` on a transparent square of `side` pixels: enlarged by the largest whole factor that
// fits and centred, so no pixel is smoothed; shrunk only where the square is smaller than it.
QImage pixelArtSquare(const QImage& art, int side);

// An icon that draws `art` as pixelArtSquare does, at whatever size it is asked for: hosts
// that scale a given picture to their own size would blur it.
QIcon pixelArtIcon(const QImage& art);

// The application icon at 16 and 32 pixels and their whole-number enlargements.
QIcon applicationIcon();

}  // namespace pelmor
