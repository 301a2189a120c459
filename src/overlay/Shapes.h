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

// Four viewfinder brackets that round into a circle as `morph` goes from 0 to 1.
PathDescription glyphCorners(Rect rect, double morph);
double glyphCornerRadius(double morph);
double glyphCornerArm(double morph);

// The application's mark: brackets around an open face padlock.
PathDescription logoMark(Rect rect);

// The horizontal offset of a shake at counter value `counter`: three oscillations fading from
// 12 points to none over each unit of the counter.
double shakeOffset(double counter);

}  // namespace ojovela::shapes
