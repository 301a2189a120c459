/*
 * Exercises subscribing, emitting and disconnecting: a connection ends its subscription when it
 * leaves scope or is told to, even during an emission or after the signal has gone.
 */
#include "base/Signal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ojovela {
namespace {

TEST(SignalTest, CallsSubscribersInOrderUntilTheirConnectionEnds) {
    Signal<int> signal;
    std::vector<std::string> calls;
    Connection a = signal.connect([&](int v) { calls.push_back("a" + std::to_string(v)); });
    {
        Connection b = signal.connect([&](int v) { calls.push_back("b" + std::to_string(v)); });
        signal.emit(1);
    }
    // b went out of scope above, so a alone hears 2.
    signal.emit(2);
    a.disconnect();
    signal.emit(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2"}));
    EXPECT_EQ(signal.size(), 0u);
}

TEST(SignalTest, ASubscriberMayDisconnectAnotherWhileItEmits) {
    Signal<> signal;
    int second = 0;
    Connection b;
    // a subscribes first and so runs first, which removes b before its turn in the same emission.
    Connection a = signal.connect([&] { b.disconnect(); });
    b = signal.connect([&] { ++second; });
    signal.emit();
    signal.emit();
    EXPECT_EQ(second, 0);
}

TEST(SignalTest, AConnectionMayOutliveItsSignal) {
    Connection connection;
    {
        Signal<> signal;
        connection = signal.connect([] {});
    }
    connection.disconnect();
}

}  // namespace
}  // namespace ojovela
