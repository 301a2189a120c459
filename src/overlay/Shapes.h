#pragma once

#include "base/Geometry.h"
#include "overlay/PathDescription.h"

namespace ojovela::shapes {

// The square of side min(width, height) centred in `rect`; the glyph shapes are drawn in it as
// in a 100 × 100 unit box.
Rect designBox(Rect rect);
// The square of side `fraction` × min(width, height) centred in `rect`.
Rect centredSquare(Rect rect, double fraction);

// The overlay's black outline: its top corners flare outwards into the top edge of the screen
// and its bottom corners are rounded. `rect` is in top-down coordinates.
PathDescription notchShape(Rect rect, double topRadius, double bottomRadius);
// The bottom corners' radius, limited by the height and the width left by the flares.
double notchBottomRadius(Rect rect, double topRadius, double bottomRadius);

// The face padlock, stroked: body, shackle (0 = closed, 1 = lifted and open) and a face.
PathDescription lockFace(Rect rect, double open);
// The shackle's top line (in box units) and the end of its right leg.
double lockShackleTop(double open);
double lockShackleRightEnd(double open);

// A continuous corner of radius r: how far along each edge it reaches (`extent`), the lengths
// of its easing cubics (a, b, c along the edge, d across it) and its middle arc's angles, the
// offset from the edge's tangent point and the sweep.
struct ContinuousCorner {
    double extent = 0, a = 0, b = 0, c = 0, d = 0;
    double arcOffset = 0, arcSweep = 0;
};
ContinuousCorner continuousCorner(double r);

// Four viewfinder brackets that round into a circle as `morph` goes from 0 to 1.
PathDescription glyphCorners(Rect rect, double morph);
double glyphCornerRadius(double morph);
double glyphCornerArm(double morph);

// The application's mark: brackets around an open face padlock.
PathDescription logoMark(Rect rect);

// The overlay's solid padlock: a filled body and a shackle stroked `shackleWidth` wide with
// flat ends. Open, the shackle is lifted and its right leg ends clear above the body.
struct PadlockSymbol {
    PathDescription body;
    PathDescription shackle;
    double shackleWidth = 0;
};
PadlockSymbol padlockSymbol(Rect rect, bool open);

// The face padlock's motion while scanning, at `t` seconds: turns about its vertical and
// horizontal axes (degrees) and an offset, for a glyph of side `size`.
struct Wobble {
    double aroundVertical = 0;
    double aroundHorizontal = 0;
    double dx = 0;
    double dy = 0;
};
Wobble scanningWobble(double t, double size);

// The horizontal offset of a shake at counter value `counter`: three oscillations fading from
// 12 points to none over each unit of the counter.
double shakeOffset(double counter);

}  // namespace ojovela::shapes
