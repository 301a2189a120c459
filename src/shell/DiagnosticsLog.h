#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/Clock.h"
#include "base/Dispatch.h"
#include "base/Log.h"
#include "base/SecretRedactor.h"

namespace ojovela {

// The diagnostics file: one line per event, "HH:mm:ss.SSS message\n" in local time. Callers
// only format the line; the serial log queue owns every file access, so logging never blocks
// on the disk.
class DiagnosticsLog final : public Log {
  public:
    // Rotation keeps one older generation once the file has grown past this many bytes.
    static constexpr std::uintmax_t rotationSize = 1'000'000;
    // A process kept alive for weeks would otherwise grow the file without bound: past this
    // size, the first line of a new local day also rotates it.
    static constexpr std::uintmax_t runawaySize = 10'000'000;

    // Every line goes through `redactor` first, so the file never holds the password.
    DiagnosticsLog(std::filesystem::path file, std::shared_ptr<Queue> queue, const Clock& clock,
                   const SecretRedactor& redactor = SecretRedactor::shared());

    // The process-wide log, at the user's log place, on its own thread.
    static DiagnosticsLog& shared();

    void log(std::string_view message) override;
    // Waits until every line queued before the call is on disk. Never call it from the log
    // queue.
    void flush();

    // "HH:mm:ss.SSS" of `date` in local time, milliseconds truncated. Safe from any thread.
    static std::string timeText(Date date);

  private:
    void write(const std::string& line, long day);
    void rotateIfLarger(std::uintmax_t limit);
    int open();

    const std::filesystem::path file_;
    const std::shared_ptr<Queue> queue_;
    const Clock& clock_;
    const SecretRedactor& redactor_;
    // Log queue only.
    bool rotationChecked_ = false;
    long lastDay_ = 0;
};

}  // namespace ojovela
