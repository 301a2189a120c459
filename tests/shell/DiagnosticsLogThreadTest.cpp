/*
 * Writes to one log from four threads at once, then reads the file back and checks that no line
 * was torn, lost or moved ahead of an earlier line of the same thread.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "base/ThreadDispatch.h"
#include "shell/DiagnosticsLog.h"
#include "support/TempDir.h"

namespace ojovela {
namespace {

TEST(DiagnosticsLogThreadTest, LinesFromManyThreadsStayWholeAndInPerThreadOrder) {
    test::TempDir home;
    const auto file = home / "Ojovela.log";
    DiagnosticsLog log(file, std::make_shared<WorkerQueue>(queues::log, 1),
                       SystemClock::instance());
    constexpr int threads = 4, lines = 300;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < lines; ++i) {
                log.log("hilo " + std::to_string(t) + " línea " + std::to_string(i) + " ñ");
            }
        });
    }
    for (auto& w : writers) w.join();
    // The joins come first, so every line has been handed over before the flush; reading sooner
    // could miss lines still waiting on the queue.
    log.flush();

    std::istringstream content(test::readFile(file));
    std::vector<int> next(threads, 0);
    std::string line;
    int total = 0;
    while (std::getline(content, line)) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str() + 13, "hilo %d línea %d", &t, &i), 2) << line;
        // The ending is three bytes, a space and the two-byte UTF-8 letter, so a line cut inside
        // the letter fails here.
        ASSERT_EQ(line.substr(line.size() - 3), " ñ");
        // Threads may interleave freely, but each one's numbers must run 0, 1, 2 and so on without
        // a gap.
        ASSERT_EQ(i, next[t]++) << "thread " << t;
        ++total;
    }
    EXPECT_EQ(total, threads * lines);
}

}  // namespace
}  // namespace ojovela
