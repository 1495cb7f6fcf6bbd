// The program's pictures as Qt images and icons.
#pragma once

#include <QIcon>
#include <QImage>

#include <vector>

#include "res/pictures.h"

namespace pelmor {

QImage toQImage(const Picture& picture);

// `art` on a transparent square of `side` pixels as the core fits it (fitToSquare), so no pixel
// is smoothed; shrunk smoothly only where the square is smaller than the art.
QImage pixelArtSquare(const Picture& art, int side);

// An icon that draws pixel art as pixelArtSquare does, at whatever size it is asked for:
// hosts that scale a given picture to their own size would blur it. `arts` are drawings of one
// picture at their own sizes, smallest first; each size takes the largest that fits.
QIcon pixelArtIcon(std::vector<Picture> arts);

// The application icon: the 16-pixel drawing, or the 32-pixel one enlarged by whole factors.
QIcon applicationIcon();

}  // namespace pelmor
