#include <gtest/gtest.h>

#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimKeyboard.h"

namespace ojovela::sim {
namespace {

const SecretQuery item{"servicio", "usuario"};

TEST(MemorySecretStore, BehavesLikeAKeychainForOneItem) {
    MemorySecretStore store;
    EXPECT_EQ(store.exists(item), SecretStatus::notFound);
    EXPECT_EQ(store.read(item).status, SecretStatus::notFound);
    EXPECT_EQ(store.remove(item), SecretStatus::notFound);

    EXPECT_EQ(store.add(item, "etiqueta", SecureString("uno")), SecretStatus::success);
    EXPECT_EQ(store.add(item, "etiqueta", SecureString("dos")), SecretStatus::failure)
        << "a duplicate is refused";
    EXPECT_EQ(store.exists(item), SecretStatus::success);
    EXPECT_EQ(store.read(item).data.view(), "uno");
    EXPECT_EQ(store.exists({"servicio", "otro"}), SecretStatus::notFound);

    store.setLocked(true);
    EXPECT_EQ(store.exists(item), SecretStatus::failure);
    EXPECT_EQ(store.read(item).status, SecretStatus::failure);
    store.setLocked(false);

    EXPECT_EQ(store.remove(item), SecretStatus::success);
    EXPECT_EQ(store.size(), 0u);
}

TEST(MemorySecretStore, FailsTheChosenNumberOfAdds) {
    MemorySecretStore store;
    store.failAdds(2);
    EXPECT_EQ(store.add(item, "", SecureString("x")), SecretStatus::failure);
    EXPECT_EQ(store.add(item, "", SecureString("x")), SecretStatus::failure);
    EXPECT_EQ(store.add(item, "", SecureString("x")), SecretStatus::success);
    EXPECT_EQ(store.adds(), 3);
}

TEST(SimAccount, AcceptsOnlyItsPasswordForItsLoginName) {
    SimAccount account("ana");
    EXPECT_FALSE(account.verifyAccountPassword("ana", SecureString())) << "no password set";
    account.setPassword("secreto-de-prueba");
    EXPECT_TRUE(account.verifyAccountPassword("ana", SecureString("secreto-de-prueba")));
    EXPECT_FALSE(account.verifyAccountPassword("bea", SecureString("secreto-de-prueba")));
    EXPECT_FALSE(account.verifyAccountPassword("ana", SecureString("otro")));
    EXPECT_EQ(account.verifications(), 4);
}

TEST(SimKeyboardLayout, TranslatesLikeALayout) {
    const auto layout = SimKeyboardLayout::usLike();
    EXPECT_EQ(layout.translate(0, modifierstate::shift), u"A");
    EXPECT_EQ(layout.translate(14, modifierstate::option), u"") << "a dead key";
    EXPECT_EQ(layout.translate(120, 0), u"") << "an unused code";
    auto failing = layout;
    failing.fail(0, 0);
    EXPECT_EQ(failing.translate(0, 0), std::nullopt);
}

TEST(RecordingSleeper, ItsClockMovesByExactlyThePausesAskedFor) {
    RecordingSleeper sleeper(Date(100.0));
    for (int i = 0; i < 1000; ++i) sleeper.sleep(std::chrono::microseconds(3'000));
    sleeper.advance(0.5);
    EXPECT_EQ(sleeper.total(), std::chrono::microseconds(3'000'000));
    EXPECT_EQ(sleeper.pauses().size(), 1000u);
    EXPECT_DOUBLE_EQ(sleeper.now().secondsSinceEpoch(), 103.5);
}

TEST(RecordingKeyPoster, SkipsTheEventsChosenToFail) {
    RecordingKeyPoster poster;
    poster.failPost(1);
    const KeyEvent first{1, true, 0, std::nullopt, false}, second{2, true, 0, std::nullopt, false};
    EXPECT_TRUE(poster.post(first));
    EXPECT_FALSE(poster.post(second));
    EXPECT_TRUE(poster.post(second));
    EXPECT_EQ(poster.events(), (std::vector<KeyEvent>{first, second}));
}

TEST(SimInputTaps, DeliversOnlyToLiveEnabledTapsAtTheLocation) {
    SimInputTaps port;
    int hardware = 0, routing = 0;
    auto h = port.createTap(TapLocation::hardware, [&](const TapEvent&) { ++hardware; });
    auto r = port.createTap(TapLocation::routing, [&](const TapEvent&) { ++routing; });
    port.deliver(TapLocation::hardware, {});
    EXPECT_EQ(hardware, 1);
    EXPECT_EQ(routing, 0);

    port.disable(TapLocation::hardware);
    port.deliver(TapLocation::hardware, {});
    EXPECT_EQ(hardware, 1);
    h->setEnabled(true);
    h.reset();
    port.deliver(TapLocation::hardware, {});
    EXPECT_EQ(hardware, 1);
    EXPECT_EQ(port.liveTaps(), 1);

    port.refuse(TapLocation::routing);
    EXPECT_EQ(port.createTap(TapLocation::routing, [](const TapEvent&) {}), nullptr);
}

}  // namespace
}  // namespace ojovela::sim
