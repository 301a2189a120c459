#pragma once

#include <QPainterPath>
#include <QPen>

#include "overlay/PathDescription.h"

namespace ojovela::ui {

// The Qt form of a shape's path.
QPainterPath toPainterPath(const PathDescription& description);

// The outline of `path` stroked with `pen`, its curves flattened into lines fine enough for a
// drawing up to `detail` device pixels per unit: filling it every frame then costs no curve
// subdivision.
QPainterPath flatStroke(const QPainterPath& path, const QPen& pen, double detail);

}  // namespace ojovela::ui
