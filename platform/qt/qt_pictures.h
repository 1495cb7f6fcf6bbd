// The program's pictures as Qt images and icons.
#pragma once

#include <QIcon>
#include <QImage>

#include "res/pictures.h"

namespace pelmor {

QImage toQImage(const Picture& picture);

// Status image `index` (a PowerState), with whole-number enlargements for larger trays.
QIcon statusIcon(int index);

// The application icon at 16 and 32 pixels and their whole-number enlargements.
QIcon applicationIcon();

}  // namespace pelmor
