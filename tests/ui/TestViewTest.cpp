#include "ui/TestView.h"

#include <gtest/gtest.h>

#include <QTest>

#include "support/Prints.h"
#include "ui/WindowWorld.h"

namespace ojovela {
namespace {

using Reading = TestModel::Reading;

class TestViewTest : public ::testing::Test {
  protected:
    ui::TestView& make() {
        model = std::make_unique<TestModel>(w.core);
        view = std::make_unique<ui::TestView>(*model, w.dispatcher.main());
        view->setClock([this] { return w.now; });
        return *view;
    }
    QStringList values() const {
        QStringList texts;
        for (int row = 0; row < 4; ++row) texts << view->value(row)->text();
        return texts;
    }

    test::WindowWorld w;
    std::unique_ptr<TestModel> model;
    std::unique_ptr<ui::TestView> view;
};

TEST_F(TestViewTest, TheVerdictAndTheReadingsFollowEachReading) {
    const QColor green = ui::colours::glyphGreen;
    const QColor dim = QColor::fromRgbF(1, 1, 1, 0.25f);
    struct Case {
        const char* name;
        Reading reading;
        QString verdict;
        QStringList values;
        QColor outline;
    };
    const Case cases[] = {
        {"a match",
         {true, 0.0834f, true, true, true, {}, {}},
         "Eres tú",
         {"0.083", "0.100", "Sí", "Detectado"},
         green},
        {"a miss",
         {true, 0.4f, false, false, false, {}, {}},
         "No coincide",
         {"0.400", "0.100", "No", "—"},
         dim},
        {"no face", {}, "No se ve ninguna cara", {"—", "0.100", "No", "—"}, dim},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->handleReading(c.reading);
        EXPECT_EQ(view->verdict()->text(), c.verdict);
        EXPECT_EQ(values(), c.values);
        w.now += 0.2;
        EXPECT_EQ(view->outlineColour().rgba(), c.outline.rgba());
    }
}

TEST_F(TestViewTest, TheThresholdRowShowsTheStoresThreshold) {
    make();
    EXPECT_EQ(view->value(1)->text(), "0.100") << "an empty store";
    const auto apart = test::printsAround(0.05f).atOrAbove;
    ASSERT_TRUE(w.core.store().enroll({test::referencePrint}, {apart}));
    model->handleReading(Reading{});
    EXPECT_EQ(view->value(1)->text(), "0.120") << "2.75 × 0.05 capped";
}

TEST_F(TestViewTest, ReturnLendsTheCameraForATestScan) {
    ASSERT_TRUE(w.core.store().enroll({test::referencePrint}, {test::referencePrint}));
    LockController& controller = w.core.buildLockController();
    controller.start();
    make();
    EXPECT_EQ(view->primaryButton()->text(), "Probar la animación de desbloqueo");
    EXPECT_TRUE(view->primaryButton()->isDefault());
    QTest::keyClick(view.get(), Qt::Key_Return);
    w.dispatcher.advance(0.3);
    EXPECT_TRUE(controller.scanState().scanning);
    EXPECT_TRUE(controller.scanState().dryRun);
}

}  // namespace
}  // namespace ojovela
