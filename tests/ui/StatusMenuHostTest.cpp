#include <QAction>
#include <QMenu>

#include "ui/AppWindows.h"
#include "ui/WindowWorld.h"
#include "windows/WindowFakes.h"

namespace ojovela {
namespace {

// The tray menu as Qt shows it must read as the delegate's table: same items in the same
// order, separators, check marks, enabled states and Ctrl shortcuts that real keys match.
class StatusMenuHostTest : public ::testing::Test, protected test::WindowWorld {
  protected:
    StatusMenuHostTest() {
        host.setDelegate(&delegate);
        host.onNoTray = [] {};  // the offscreen platform has no tray
        host.showStatusItem();
    }
    ~StatusMenuHostTest() override { host.setDelegate(nullptr); }

    static QKeySequence expectedShortcut(char key) {
        switch (key) {
            case 't':
                return QKeySequence(Qt::CTRL | Qt::Key_T);
            case 'l':
                return QKeySequence(Qt::CTRL | Qt::Key_L);
            case ',':
                return QKeySequence(Qt::CTRL | Qt::Key_Comma);
            case 'q':
                return QKeySequence(Qt::CTRL | Qt::Key_Q);
            default:
                return {};
        }
    }

    test::FakePermissions permissions;
    test::FakeAgent agent;
    ui::QtWindowHost host{QIcon(), {}};
    AppDelegate delegate{core, host, AppServices{permissions, agent, "Debian GNU/Linux"}};
};

TEST_F(StatusMenuHostTest, ItemsFollowTheModelsTableInEveryState) {
    struct Case {
        const char* what;
        bool enrolled;
        bool enabled;
        QString header;
    };
    const Case cases[] = {
        {"not enrolled", false, true, "Ojovela: sin configurar"},
        {"enrolled and on", true, true, "Ojovela: activado"},
        {"enrolled and paused", true, false, "Ojovela: en pausa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.enrolled) {
            ASSERT_TRUE(core.store().enroll({test::referencePrint}, {test::referencePrint}));
        } else {
            core.store().reset();
        }
        core.prefs().setUnlockEnabled(c.enabled);
        Q_EMIT host.menu()->aboutToShow();  // each opening rebuilds it

        const std::vector<MenuItem> items = delegate.menuItems();
        const QList<QAction*> actions = host.menu()->actions();
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
        EXPECT_EQ(actions.front()->text(), c.header);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const MenuItem& item = items[i];
            const QAction* action = actions[static_cast<qsizetype>(i)];
            SCOPED_TRACE(item.title);
            EXPECT_EQ(action->isSeparator(), item.separator);
            if (item.separator) continue;
            EXPECT_EQ(action->text().toStdString(), item.title);
            EXPECT_EQ(action->isEnabled(), item.enabled);
            EXPECT_EQ(action->isCheckable(), item.checked.has_value());
            if (item.checked) {
                EXPECT_EQ(action->isChecked(), *item.checked);
            }
            EXPECT_EQ(action->shortcut(), expectedShortcut(item.key));
        }
    }
}

TEST_F(StatusMenuHostTest, ChoosingAnItemReachesTheDelegate) {
    ASSERT_TRUE(core.store().enroll({test::referencePrint}, {test::referencePrint}));
    core.prefs().setUnlockEnabled(true);
    Q_EMIT host.menu()->aboutToShow();
    for (QAction* action : host.menu()->actions()) {
        if (action->text() == "Desbloquear con Ojovela") action->trigger();
    }
    EXPECT_FALSE(core.prefs().unlockEnabled());
    Q_EMIT host.menu()->aboutToShow();
    EXPECT_EQ(host.menu()->actions().front()->text(), "Ojovela: en pausa");
}

}  // namespace
}  // namespace ojovela
