#include "support/SecretLeaks.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>

namespace ojovela::test {

std::string uniqueName() {
    static std::atomic<int> counter{0};
    return "ojovela-prueba-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

OutputCapture::OutputCapture() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    char path[] = "/tmp/ojovela-salida.XXXXXX";
    file_ = mkstemp(path);
    if (file_ < 0) return;
    unlink(path);
    savedOut_ = dup(STDOUT_FILENO);
    savedErr_ = dup(STDERR_FILENO);
    dup2(file_, STDOUT_FILENO);
    dup2(file_, STDERR_FILENO);
}

OutputCapture::~OutputCapture() {
    if (file_ >= 0) finish({});
}

std::string OutputCapture::finish(const std::vector<std::string>& secrets) {
    if (file_ < 0) return {};
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    dup2(savedOut_, STDOUT_FILENO);
    dup2(savedErr_, STDERR_FILENO);
    close(savedOut_);
    close(savedErr_);

    std::string text;
    char buffer[4096];
    off_t offset = 0;
    for (ssize_t got; (got = pread(file_, buffer, sizeof buffer, offset)) > 0; offset += got) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(file_);
    file_ = -1;

    if (findSecret(text, secrets).empty()) {
        std::cout << text << std::flush;
    } else {
        std::cout << "[salida retenida: contenía un secreto]\n" << std::flush;
    }
    return text;
}

std::string findSecret(const std::string& text, const std::vector<std::string>& secrets) {
    constexpr std::size_t window = 6;
    for (std::size_t n = 0; n < secrets.size(); ++n) {
        const std::string& secret = secrets[n];
        if (secret.empty()) continue;
        if (text.find(secret) != std::string::npos) {
            return "secret #" + std::to_string(n) + " in full";
        }
        for (std::size_t i = 0; i + window <= secret.size(); ++i) {
            if (text.find(secret.substr(i, window)) != std::string::npos) {
                return "secret #" + std::to_string(n) + ", bytes " + std::to_string(i) + " to " +
                       std::to_string(i + window);
            }
        }
    }
    return {};
}

}  // namespace ojovela::test
