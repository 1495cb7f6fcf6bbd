// The forms' layouts in Qt's terms. Qt scales device-independent pixels itself, so the design
// resolution's numbers are used as they stand.
#pragma once

#include <QRect>

#include "monitor/form_layout.h"

namespace pelmor {

constexpr QRect toQRect(const FormRect& rect) {
    return {rect.left, rect.top, rect.width, rect.height};
}

}  // namespace pelmor
