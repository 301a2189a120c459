#pragma once

#include <QPainterPath>

#include "overlay/PathDescription.h"

namespace ojovela::ui {

// The Qt form of a shape's path.
QPainterPath toPainterPath(const PathDescription& description);

}  // namespace ojovela::ui
