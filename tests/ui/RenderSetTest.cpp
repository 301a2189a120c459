#include "ui/render/RenderSet.h"

#include <gtest/gtest.h>

#include <QImage>

#include "support/TempDir.h"

namespace ojovela::ui {
namespace {

QImage load(const test::TempDir& dir, const char* name) {
    return QImage(QString::fromStdString((dir / name).string()));
}

bool transparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) return false;
        }
    }
    return true;
}

TEST(RenderSetTest, WritesEveryLookAtTwicePointSize) {
    test::TempDir dir;
    const QStringList names = renderAll(QString::fromStdString((dir / "pictures").string()));
    for (const char* name :
         {"overlay-collapsed-idle.png", "overlay-collapsed-scanning.png",
          "overlay-collapsed-success.png", "overlay-collapsed-failure.png",
          "overlay-expanded-idle.png", "overlay-expanded-scanning.png",
          "overlay-expanded-success.png", "overlay-expanded-failure.png",
          "overlay-no-notch-collapsed.png", "overlay-no-notch-expanded.png", "overlay-shake-1.png",
          "overlay-shake-4.png", "glyph-idle.png", "glyph-scanning-1.png", "glyph-success.png",
          "glyph-failure.png", "tray-16.png", "tray-32.png"}) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
    const test::TempDir& d = dir;
    auto in = [&](const char* name) { return load(d, (std::string("pictures/") + name).c_str()); };
    // A 185 × 32 notch: panel 2 × (12 + 32) + 185 + 40 = 313 points wide.
    EXPECT_EQ(in("overlay-expanded-idle.png").size(), QSize(626, 64));
    EXPECT_EQ(in("overlay-no-notch-collapsed.png").size(), QSize(2 * 308, 64));
    EXPECT_TRUE(transparent(in("overlay-no-notch-collapsed.png")));
    EXPECT_FALSE(transparent(in("overlay-collapsed-idle.png")));
    EXPECT_NE(in("overlay-shake-1.png"), in("overlay-shake-2.png"));
    EXPECT_NE(in("glyph-scanning-1.png"), in("glyph-scanning-2.png"));
    EXPECT_EQ(in("tray-16.png").size(), QSize(16, 16));
    EXPECT_EQ(in("tray-32.png").size(), QSize(32, 32));
}

TEST(RenderSetTest, ReportsAFolderItCannotWrite) {
    test::TempDir dir;
    test::writeFile(dir / "file", "x");
    EXPECT_TRUE(renderAll(QString::fromStdString((dir / "file" / "pictures").string())).isEmpty());
}

}  // namespace
}  // namespace ojovela::ui
