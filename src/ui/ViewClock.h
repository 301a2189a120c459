#pragma once

#include <QTransform>

#include <functional>

namespace ojovela::ui {

// The time the animated views draw at, in seconds. They read a monotonic clock; renders and
// tests hand them one they set by hand.
using ViewClock = std::function<double()>;
ViewClock steadyViewClock();

// Turns a flat drawing about its vertical axis, then its horizontal one (degrees), seen from
// `distance` in front of it; about the origin.
QTransform perspectiveTurn(double aroundVertical, double aroundHorizontal, double distance);

}  // namespace ojovela::ui
