#include "ui/PainterPath.h"

#include <gtest/gtest.h>

#include "overlay/Shapes.h"

namespace ojovela::ui {
namespace {

// Each quarter arc must turn the short way round its corner: a sign slip in the angle
// conversion sends it round the far side of its centre, out of the bracket's square.
TEST(PainterPathTest, ArcsTurnTheShortWayRoundEachCorner) {
    for (double morph : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(morph);
        const PathDescription corners = shapes::glyphCorners({0, 0, 100, 100}, morph);
        const QPainterPath path = toPainterPath(corners);
        const auto brackets = path.toSubpathPolygons();
        ASSERT_EQ(brackets.size(), 4);
        const double a = shapes::glyphCornerArm(morph);
        const QRectF squares[] = {
            {0, 0, a, a}, {100 - a, 0, a, a}, {100 - a, 100 - a, a, a}, {0, 100 - a, a, a}};
        for (int i = 0; i < 4; ++i) {
            const QRectF bounds = brackets[i].boundingRect();
            EXPECT_NEAR(bounds.left(), squares[i].left(), 1e-6) << i;
            EXPECT_NEAR(bounds.top(), squares[i].top(), 1e-6) << i;
            EXPECT_NEAR(bounds.right(), squares[i].right(), 1e-6) << i;
            EXPECT_NEAR(bounds.bottom(), squares[i].bottom(), 1e-6) << i;
        }
        EXPECT_EQ(path.currentPosition(),
                  QPointF(corners.currentPoint().x, corners.currentPoint().y));
    }
}

TEST(PainterPathTest, KeepsSubpathsAndCurvesOfTheDescription) {
    const PathDescription lock = shapes::lockFace({0, 0, 100, 100}, 0);
    const QPainterPath path = toPainterPath(lock);
    // Body closed; shackle, eyes and mouth open strokes: five subpaths.
    int moves = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).type == QPainterPath::MoveToElement) ++moves;
    }
    EXPECT_EQ(moves, 5);
    // The shackle's arch rises to about 26 − 0.75 × 22.7 above the body.
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.top(), 26 - 0.75 * 22.7, 0.01);
    EXPECT_NEAR(bounds.bottom(), 94, 1e-6);
    EXPECT_NEAR(bounds.left(), 14, 1e-6);
    EXPECT_NEAR(bounds.right(), 86, 1e-6);
    EXPECT_TRUE(path.contains(QPointF(50, 70)));
}

}  // namespace
}  // namespace ojovela::ui
