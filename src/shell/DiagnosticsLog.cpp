#include "shell/DiagnosticsLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "base/Paths.h"
#include "base/ThreadDispatch.h"

namespace ojovela {

namespace {

// The log records when the screen locks and unlocks and how input arrived: only its owner
// may read it, like the face store.
constexpr mode_t privateFile = 0600;
constexpr auto privateFolder = std::filesystem::perms::owner_all;

std::tm localTime(Date date) {
    const auto time = static_cast<std::time_t>(std::floor(date.secondsSinceEpoch()));
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

// A number that changes exactly when the local calendar day does.
std::filesystem::path oldFileBeside(const std::filesystem::path& file) {
    return file.parent_path() / "Ojovela.old.log";
}

long dayNumber(const std::tm& local) {
    return (local.tm_year + 1900L) * 1000L + local.tm_yday;
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // the rest of the line is lost
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

DiagnosticsLog::DiagnosticsLog(std::filesystem::path file, std::shared_ptr<Queue> queue,
                               const Clock& clock, const SecretRedactor& redactor)
    : file_(std::move(file)), queue_(std::move(queue)), clock_(clock), redactor_(redactor) {}

DiagnosticsLog& DiagnosticsLog::shared() {
    static DiagnosticsLog log(Paths::fromEnvironment().logFile(),
                              std::make_shared<WorkerQueue>(queues::log, 1),
                              SystemClock::instance());
    return log;
}

std::string DiagnosticsLog::timeText(Date date) {
    const double seconds = date.secondsSinceEpoch();
    int millis = static_cast<int>((seconds - std::floor(seconds)) * 1000.0);
    if (millis > 999) millis = 999;
    const std::tm local = localTime(date);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, millis);
    return buffer;
}

void DiagnosticsLog::log(std::string_view message) {
    const Date now = clock_.now();
    std::string line = timeText(now);
    line.reserve(line.size() + message.size() + 2);
    line += ' ';
    line += redactor_.redact(message);
    line += '\n';
    const long day = dayNumber(localTime(now));
    queue_->async([this, line = std::move(line), day] { write(line, day); });
}

void DiagnosticsLog::flush() {
    queue_->sync([] {});
}

void DiagnosticsLog::rotateIfLarger(std::uintmax_t limit) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file_, error);
    if (error || size <= limit) return;
    const auto old = oldFileBeside(file_);
    std::filesystem::remove(old, error);
    std::filesystem::rename(file_, old, error);
}

// Appends, creating the file owner-only, and its folder owner-only when it is missing.
int DiagnosticsLog::open() {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    int fd = ::open(file_.c_str(), flags, privateFile);
    if (fd < 0 && errno == ENOENT) {
        std::error_code error;
        std::filesystem::create_directories(file_.parent_path(), error);
        std::filesystem::permissions(file_.parent_path(), privateFolder,
                                     std::filesystem::perm_options::replace, error);
        fd = ::open(file_.c_str(), flags, privateFile);
    }
    return fd;
}

void DiagnosticsLog::write(const std::string& line, long day) {
    if (!rotationChecked_) {
        rotationChecked_ = true;
        rotateIfLarger(rotationSize);
        // Files an earlier version left readable by others. The folder may be shared with
        // other programs' logs, so only a folder created here is made private.
        ::chmod(file_.c_str(), privateFile);
        ::chmod(oldFileBeside(file_).c_str(), privateFile);
    } else if (day != lastDay_) {
        rotateIfLarger(runawaySize);
    }
    lastDay_ = day;
    const int fd = open();
    if (fd < 0) return;  // the line is lost
    writeAll(fd, line);
    ::close(fd);
}

}  // namespace ojovela
