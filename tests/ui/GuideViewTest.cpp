#include "ui/GuideView.h"

#include <QTest>

#include "ui/Symbols.h"
#include "ui/ViewWorld.h"

namespace ojovela {
namespace {

using test::only;
using test::shown;

class GuideViewTest : public ::testing::Test, protected test::ViewWorld {
  protected:
    void open() {
        model.emplace(GuideModel::Services{dispatcher, faces, vault, permissions, opener, [] {},
                                           [this] { view->close(); }, "Debian GNU/Linux"});
        view = std::make_unique<ui::GuideView>(*model, ui::accentGreen());
        view->show();
    }

    test::Renders renders;
    std::optional<GuideModel> model;
    std::unique_ptr<ui::GuideView> view;
};

TEST_F(GuideViewTest, EveryPageRendersWithItsCounterAndButtons) {
    enroll();  // step 1 done, step 2 not: both looks appear
    permissions.posting = KeyPosting::allowed;
    open();
    EXPECT_EQ(view->size(), QSize(420, 600));
    const char* primaries[] = {"Empezar",   "Siguiente", "Siguiente", "Siguiente",
                               "Siguiente", "Siguiente", "Terminar"};
    for (int page = 0; page < GuideModel::pageCount; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(model->index, page);
        EXPECT_TRUE(only<QLabel>(*view, QString("%1 de 7").arg(page + 1)));
        EXPECT_TRUE(only<QLabel>(*view, QString::fromStdString(model->current().title)));
        EXPECT_TRUE(only<QPushButton>(*view, primaries[page]));
        EXPECT_TRUE(only<QPushButton>(*view, page == 0 ? "Ahora no" : "Atrás"));
        EXPECT_EQ(shown<QLabel>(*view, "Paso 1 de 3").size(), page == 2 ? 1 : 0);
        renders.save(*view, "guide-" + std::to_string(page + 1) + ".png");
        if (page + 1 < GuideModel::pageCount) only<QPushButton>(*view, primaries[page])->click();
    }
    EXPECT_TRUE(only<QLabel>(*view, "Casi listo"));
}

TEST_F(GuideViewTest, ADoneStepTurnsItsButtonGreenAtTheNextPoll) {
    open();
    while (model->index < 2) model->next();
    QPushButton* step = only<QPushButton>(*view, "Registrar mi cara");
    ASSERT_TRUE(step);
    enroll();
    dispatcher.advance(1.0);
    EXPECT_EQ(step->text(), "Hecho ✓ · Volver a registrar");
    const QColor green = ui::accentGreen();
    EXPECT_TRUE(step->styleSheet().contains(
        QString("rgba(%1,%2,%3,1)").arg(green.red()).arg(green.green()).arg(green.blue())));
}

TEST_F(GuideViewTest, PollingLastsWhileTheWindowIsOpen) {
    open();
    EXPECT_TRUE(model->polling());
    only<QPushButton>(*view, "Ahora no")->click();
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(model->polling());
    enroll();
    dispatcher.advance(3);
    EXPECT_FALSE(model->enrolled);
}

}  // namespace
}  // namespace ojovela
