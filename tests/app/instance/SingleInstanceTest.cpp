#include "app/SingleInstance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>
#include <atomic>
#include <memory>

#include "support/PrivateBuses.h"

namespace ojovela::app {
namespace {

test::PrivateBuses& buses = test::privateBuses();

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "single-instance-tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);  // never destroyed, as Qt wants
    return *app;
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!buses.running()) GTEST_SKIP() << test::PrivateBuses::missing();
        application();
    }
    void TearDown() override {
        if (ownerThread_) {
            ownerThread_->quit();
            ownerThread_->wait(5000);
        }
    }

    QDBusConnection connect(const char* name) {
        return QDBusConnection::connectToBus(QString::fromStdString(buses.session()), name);
    }

    // A holder of the name on a connection of its own; `answers`: it is an Ojovela whose
    // loop runs (in a thread here), so that it can acknowledge a reopen.
    SingleInstance& hold(bool answers) {
        owner_ = std::make_unique<SingleInstance>();
        owner_->onReopen = [this] { ++reopened; };
        EXPECT_EQ(owner_->claim(connect(answers ? "owner-answers" : "owner-mute")),
                  SingleInstance::Claim::first);
        if (answers) {
            ownerThread_ = std::make_unique<QThread>();
            ownerThread_->start();
            owner_->moveToThread(ownerThread_.get());
        } else {
            connect("owner-mute").unregisterObject(SingleInstance::objectPath);
        }
        return *owner_;
    }

    std::atomic<int> reopened = 0;

  private:
    std::unique_ptr<QThread> ownerThread_;
    std::unique_ptr<SingleInstance> owner_;
};

// Leaving is only right when a live Ojovela has taken the request over; any other holder of the
// name would leave the user with nothing running.
TEST_F(SingleInstanceTest, ALaterLaunchLeavesOnlyForALiveOjovela) {
    struct Case {
        const char* name;
        bool ownerAnswers;
        bool ownerIsOjovela;
        SingleInstance::Claim expected;
        int reopens;
    };
    const Case cases[] = {
        {"a live Ojovela", true, true, SingleInstance::Claim::handedOver, 1},
        {"another program", true, false, SingleInstance::Claim::ownerRuns, 0},
        {"an Ojovela that does not answer", false, true, SingleInstance::Claim::ownerRuns, 0},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round on fresh connections: a name dies with the connection that held it.
        const std::string suffix = std::to_string(++round);
        TearDown();
        reopened = 0;
        hold(c.ownerAnswers);
        SingleInstance later;
        later.isOjovela = [&](unsigned pid) {
            EXPECT_EQ(pid, static_cast<unsigned>(getpid()));
            return c.ownerIsOjovela;
        };
        EXPECT_EQ(later.claim(connect(("later-" + suffix).c_str())), c.expected);
        EXPECT_EQ(reopened, c.reopens);
        QDBusConnection::disconnectFromBus(c.ownerAnswers ? "owner-answers" : "owner-mute");
        QDBusConnection::disconnectFromBus(("later-" + suffix).c_str());
    }
}

TEST_F(SingleInstanceTest, TheFirstLaunchOwnsTheName) {
    SingleInstance first;
    EXPECT_EQ(first.claim(connect("first")), SingleInstance::Claim::first);
    EXPECT_TRUE(SingleInstance::runsThisProgram(static_cast<unsigned>(getpid())));
    EXPECT_FALSE(SingleInstance::runsThisProgram(1u));
    QDBusConnection::disconnectFromBus("first");
}

}  // namespace
}  // namespace ojovela::app
