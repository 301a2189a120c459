/*
 * Drives the guide window through its pages with real button clicks and key presses, on a model
 * fed by test services. Two separate times are in play: now moves the view's animations, while the
 * dispatcher's time triggers the model's polling. Moving one leaves the other alone, which lets a
 * test see a polled change before its animation has begun. Several tests also save pictures of the
 * window along the way.
 */
#include "ui/GuideView.h"

#include <QGraphicsOpacityEffect>
#include <QTest>

#include "ui/FaceGlyph.h"

#include "ui/Symbols.h"
#include "ui/ViewWorld.h"
#include "ui/WindowParts.h"

namespace ojovela {
namespace {

using test::only;
using test::shown;

class GuideViewTest : public ::testing::Test, protected test::ViewWorld {
  protected:
    // The model comes first because the view is built on it. Its close callback can still name the
    // view, since it reads that pointer only when it is called.
    void open() {
        model.emplace(GuideModel::Services{dispatcher, faces, vault, permissions, opener, [] {},
                                           [this] { view->close(); }, "Debian GNU/Linux"});
        view = std::make_unique<ui::GuideView>(*model, ui::accentGreen());
        view->setClock([this] { return now; });
        view->show();
    }
    // Lets every animation of the view run to its end.
    void settle() {
        // Three seconds is meant to outlast the springs; refresh() then makes the view take up the
        // new time.
        now += 3;
        view->refresh();
    }
    // A page without an opacity effect counts as fully opaque; the view removes the effect once a
    // page has arrived.
    static double opacity(QWidget* page) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect());
        return effect ? effect->opacity() : 1;
    }

    double now = 100;

    test::Renders renders;
    // The view is declared after the model so that it is destroyed first.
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
        // The welcome, the explanation and the last page draw the face padlock.
        const bool glyph = page == 0 || page == 1 || page == 6;
        EXPECT_EQ(test::countOf<ui::FaceGlyph>(*view->page()), glyph ? 1 : 0);
        renders.save(*view, "guide-" + std::to_string(page + 1) + ".png");
        // The last page's button is not pressed, so the guide stays on that page for the check
        // after the loop.
        if (page + 1 < GuideModel::pageCount) only<QPushButton>(*view, primaries[page])->click();
        // Ends the slide so that the page being left is gone before the next pass looks up its
        // labels and buttons.
        settle();
    }
    EXPECT_TRUE(only<QLabel>(*view, "Casi listo"));
}

// A page change slides the new page in from 30 points to the right while it fades in, and
// the old one out to the left, with the model's spring; the old one then goes.
TEST_F(GuideViewTest, PagesSlideAndFadeIntoEachOther) {
    open();
    // The raw pointer stays usable during the slide because the view keeps the old page as
    // leavingPage(). After settle() the test no longer touches it.
    QWidget* first = view->page();
    only<QPushButton>(*view, "Empezar")->click();
    QWidget* second = view->page();
    ASSERT_NE(first, second);
    EXPECT_EQ(view->leavingPage(), first);
    EXPECT_EQ(second->x(), 30);
    EXPECT_DOUBLE_EQ(opacity(second), 0);
    EXPECT_EQ(first->x(), 0);
    EXPECT_DOUBLE_EQ(opacity(first), 1);

    // The spring's exact course is not checked, only that 0.1 s in both pages are strictly between
    // their start and end.
    now += 0.1;
    view->refresh();
    EXPECT_GT(second->x(), 0);
    EXPECT_LT(second->x(), 30);
    EXPECT_LT(first->x(), 0);
    EXPECT_GT(first->x(), -30);
    EXPECT_GT(opacity(second), 0);
    EXPECT_LT(opacity(first), 1);
    renders.save(*view, "guide-changing.png");

    settle();
    EXPECT_EQ(view->leavingPage(), nullptr);
    EXPECT_EQ(second->x(), 0);
    EXPECT_EQ(second->graphicsEffect(), nullptr);
}

TEST_F(GuideViewTest, ReturnPressesThePrimaryButtonWhereverTheFocusIs) {
    open();
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(model->index, 1);
    settle();
    QPushButton* demo = only<QPushButton>(*view, "Ver la animación");
    ASSERT_TRUE(demo);
    demo->setFocus();
    // Here the key goes to the focused demo button, yet the page must advance from 1 to 2: the
    // primary button wins over the focus.
    QTest::keyClick(demo, Qt::Key_Return);
    EXPECT_EQ(model->index, 2);
    EXPECT_EQ(view->primaryButton()->text(), "Siguiente");
}

TEST_F(GuideViewTest, ADoneStepTurnsItsButtonGreenAtTheNextPoll) {
    open();
    while (model->index < 2) model->next();
    settle();
    // The same button object is checked again after the poll, so the view has to update it in
    // place and not build a new one.
    QPushButton* step = only<QPushButton>(*view, "Registrar mi cara");
    ASSERT_TRUE(step);
    EXPECT_EQ(view->badgeAmount(), 0);
    enroll();
    // One second of dispatcher time covers a poll. now has not moved, which is why the badge must
    // still be at 0 just below.
    dispatcher.advance(1.0);
    EXPECT_EQ(step->text(), "Hecho ✓ · Volver a registrar");
    // The badge scales and fades in with the step's spring.
    EXPECT_EQ(view->badgeAmount(), 0);
    now += 0.1;
    view->refresh();
    EXPECT_GT(view->badgeAmount(), 0);
    EXPECT_LT(view->badgeAmount(), 1);
    renders.save(*view, "guide-badge-coming.png");
    settle();
    EXPECT_NEAR(view->badgeAmount(), 1, 1e-3);
    const QColor green = ui::accentGreen();
    // The last figure is the alpha: at the end of the spring the green must be fully opaque.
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
    // Three seconds would be plenty for a poll, as one is enough in the test above, so enrolled
    // staying false shows that polling really ended.
    dispatcher.advance(3);
    EXPECT_FALSE(model->enrolled);
}

}  // namespace
}  // namespace ojovela
