#include "ui/CameraPreview.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "platform/sim/VirtualDispatcher.h"
#include "ui/PreviewFrames.h"
#include "ui/ViewWorld.h"

namespace ojovela {
namespace {

const QColor red(220, 30, 30);
const QColor blue(30, 30, 220);

TEST(PreviewImageTest, TheCentreSquareIsScaledAndMirrored) {
    struct Case {
        const char* name;
        int width, height, side;
    };
    const Case cases[] = {
        {"wide, as cameras deliver", 64, 36, 36},
        {"wide, shrunk to the circle", 128, 72, 20},
        {"tall", 36, 64, 36},
        {"enlarged", 16, 12, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = ui::previewImage(test::halvesFrame(c.width, c.height), c.side);
        ASSERT_EQ(image.size(), QSize(c.side, c.side));
        const int middle = c.side / 2;
        // Away from the seam, where smoothing blends the halves.
        EXPECT_TRUE(test::near(image.pixelColor(1, middle), blue, 2));
        EXPECT_TRUE(test::near(image.pixelColor(c.side - 2, middle), red, 2));
    }
}

TEST(PreviewImageTest, OnlyTheCentreOfAWidePictureIsKept) {
    // Green bands at the far left and right lie outside the centre square.
    const auto frame = test::paintedFrame(80, 40, [](int x, int) {
        return x < 20 || x >= 60 ? QColor(0, 200, 0) : QColor(200, 200, 200);
    });
    const QImage image = ui::previewImage(frame, 40);
    for (int x : {0, 20, 39}) EXPECT_TRUE(test::near(image.pixelColor(x, 20), {200, 200, 200}, 2));
}

TEST(PreviewImageTest, FramesWithoutAPictureGiveNone) {
    Frame empty;
    EXPECT_TRUE(ui::previewImage(empty, 40).isNull());
    EXPECT_TRUE(ui::previewImage(test::halvesFrame(8, 8), 0).isNull());
    auto shortRows = test::halvesFrame(8, 8);
    shortRows.stride = 8;  // fewer bytes than the pixels need
    EXPECT_TRUE(ui::previewImage(shortRows, 8).isNull());
}

TEST(PreviewImageTest, TheGreyCopyKeepsTheBrightness) {
    const QImage grey = ui::greyImage(ui::previewImage(test::halvesFrame(8, 8), 8));
    EXPECT_TRUE(grey.allGray());
    EXPECT_LT(qGray(grey.pixel(0, 4)), qGray(grey.pixel(7, 4))) << "blue is darker than red";
}

TEST(CameraPreviewTest, WithoutAFrameItStopsWaitingAfterFourSecondsAndShowsAnEmptyCircle) {
    test::application();
    sim::VirtualDispatcher dispatcher;
    ui::CameraPreview preview(dispatcher.main());
    preview.resize(236, 236);
    dispatcher.advance(ui::CameraPreview::firstFrameWait - 0.1);
    EXPECT_EQ(preview.state(), ui::CameraPreview::State::waiting);
    dispatcher.advance(0.2);
    EXPECT_EQ(preview.state(), ui::CameraPreview::State::noPicture);

    // Only the circle is painted: the corners stay as the window's background.
    QImage shot(236, 236, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::black);
    preview.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(118, 118), QColor(Qt::black));
}

TEST(CameraPreviewTest, APreviewGoneBeforeItsWaitEndsIsLeftAlone) {
    test::application();
    sim::VirtualDispatcher dispatcher;
    { ui::CameraPreview preview(dispatcher.main()); }
    dispatcher.advance(5);  // the pending wait finds no preview
}

}  // namespace
}  // namespace ojovela
