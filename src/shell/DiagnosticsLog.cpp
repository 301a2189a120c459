#include "shell/DiagnosticsLog.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "base/Paths.h"
#include "base/ThreadDispatch.h"

namespace ojovela {

DiagnosticsLog::DiagnosticsLog(std::filesystem::path file, std::shared_ptr<Queue> queue,
                               const Clock& clock)
    : file_(std::move(file)), queue_(std::move(queue)), clock_(clock) {}

DiagnosticsLog& DiagnosticsLog::shared() {
    static DiagnosticsLog log(Paths::fromEnvironment().logFile(),
                              std::make_shared<WorkerQueue>(queues::log, 1),
                              SystemClock::instance());
    return log;
}

std::string DiagnosticsLog::timeText(Date date) {
    const double seconds = date.secondsSinceEpoch();
    const double whole = std::floor(seconds);
    const auto time = static_cast<std::time_t>(whole);
    int millis = static_cast<int>((seconds - whole) * 1000.0);
    if (millis > 999) millis = 999;
    std::tm local{};
    localtime_r(&time, &local);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, millis);
    return buffer;
}

void DiagnosticsLog::log(std::string_view message) {
    std::string line = timeText(clock_.now());
    line.reserve(line.size() + message.size() + 2);
    line += ' ';
    line += message;
    line += '\n';
    queue_->async([this, line = std::move(line)] { write(line); });
}

void DiagnosticsLog::flush() {
    queue_->sync([] {});
}

void DiagnosticsLog::rotateIfNeeded() {
    std::error_code error;
    const auto size = std::filesystem::file_size(file_, error);
    if (error || size <= rotationSize) return;
    const auto old = file_.parent_path() / "Ojovela.old.log";
    std::filesystem::remove(old, error);
    std::filesystem::rename(file_, old, error);
}

void DiagnosticsLog::write(const std::string& line) {
    if (!rotationChecked_) {
        rotationChecked_ = true;
        rotateIfNeeded();
    }
    std::FILE* out = std::fopen(file_.c_str(), "ab");
    if (out == nullptr) {
        // The log folder is created on demand; a line that still cannot be written is lost.
        std::error_code error;
        std::filesystem::create_directories(file_.parent_path(), error);
        out = std::fopen(file_.c_str(), "ab");
        if (out == nullptr) return;
    }
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
}

}  // namespace ojovela
