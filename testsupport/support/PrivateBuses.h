#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixtures/PrivateBus.h"

namespace ojovela::test {

// A session bus and a system bus of the test program's own, started before the first test and
// stopped after the last; ctest runs each test in a process of its own, so tests side by side
// never share a bus name.
class PrivateBuses : public ::testing::Environment {
  public:
    void SetUp() override {
        session_ = std::make_unique<PrivateBus>();
        system_ = std::make_unique<PrivateBus>();
    }
    void TearDown() override {
        system_.reset();
        session_.reset();
    }

    bool running() const { return session_ && session_->running() && system_->running(); }
    // Empty when not running.
    std::string session() const { return running() ? session_->address() : ""; }
    std::string system() const { return running() ? system_->address() : ""; }
    static const char* missing() { return PrivateBus::missing(); }

  private:
    std::unique_ptr<PrivateBus> session_;
    std::unique_ptr<PrivateBus> system_;
};

// The program's buses. Call it at namespace scope in every file whose tests use them, so that
// they are registered before the tests run:
//   test::PrivateBuses& buses = test::privateBuses();
inline PrivateBuses& privateBuses() {
    static auto* buses =
        static_cast<PrivateBuses*>(::testing::AddGlobalTestEnvironment(new PrivateBuses));
    return *buses;
}

}  // namespace ojovela::test
