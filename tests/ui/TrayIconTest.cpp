#include "ui/TrayIcon.h"

#include <gtest/gtest.h>

namespace ojovela::ui {
namespace {

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

TEST(TrayIconTest, IsABlackMaskOfTheMarkAtTwoScales) {
    const QIcon icon = trayIcon();
    EXPECT_TRUE(icon.isMask());
    EXPECT_FALSE(icon.isNull());

    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage image = trayIconImage(scale);
        ASSERT_EQ(image.width(), static_cast<int>(16 * scale));
        ASSERT_EQ(image.height(), static_cast<int>(16 * scale));
        EXPECT_EQ(image.devicePixelRatio(), scale);
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) == 0) continue;
                ++inked;
                EXPECT_EQ(qRed(p) | qGreen(p) | qBlue(p), 0) << x << "," << y;
            }
        }
        EXPECT_GT(inked, 0);
    }
}

TEST(TrayIconTest, InkFollowsTheMarkWithinThePadding) {
    const QImage image = trayIconImage(2);
    struct Case {
        const char* name;
        double x, y;  // points
        bool inked;
    };
    const Case cases[] = {
        {"top-left bracket's side", 1, 3.5, true},
        {"top-left bracket's top", 3.5, 1, true},
        {"bottom-right bracket's side", 15, 12.5, true},
        {"gap between brackets on the left", 1, 8, false},
        {"gap between brackets at the top", 8, 1, false},
        {"outside the padding", 0.1, 8, false},
        {"padlock body's bottom edge", 8, 3.52 + 94 * 0.0896, true},
        {"inside the padlock body, between eyes and mouth", 8, 3.52 + 70 * 0.0896, false},
        {"lifted shackle's right leg", 3.52 + 67 * 0.0896, 3.52 + 24 * 0.0896, true},
    };
    for (const Case& c : cases) {
        const int alpha = alphaAt(image, static_cast<int>(c.x * 2), static_cast<int>(c.y * 2));
        if (c.inked) {
            EXPECT_GT(alpha, 100) << c.name;
        } else {
            EXPECT_LT(alpha, 40) << c.name;
        }
    }
}

}  // namespace
}  // namespace ojovela::ui
