#include "base/SecretMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "base/SecureString.h"

namespace ojovela {
namespace {

// The real calls, recorded, with refusals on demand.
class RecordingCalls final : public SecretMemorySystem {
  public:
    RecordingCalls() { useSecretMemory(this); }
    ~RecordingCalls() override { useSecretMemory(nullptr); }

    void* map(std::size_t bytes) noexcept override {
        calls.push_back("map");
        return refuseMap ? nullptr : realSecretMemory().map(bytes);
    }
    void unmap(void* pages, std::size_t bytes) noexcept override {
        // Every byte was wiped before the pages go.
        const auto* data = static_cast<const unsigned char*>(pages);
        for (std::size_t i = 0; i < bytes; ++i) wiped = wiped && data[i] == 0;
        calls.push_back("unmap");
        realSecretMemory().unmap(pages, bytes);
    }
    bool excludeFromDumps(void* pages, std::size_t bytes) noexcept override {
        calls.push_back("dontdump");
        return realSecretMemory().excludeFromDumps(pages, bytes);
    }
    bool lock(void* pages, std::size_t bytes) noexcept override {
        calls.push_back(refuseLock ? "lock refused" : "lock");
        return !refuseLock && realSecretMemory().lock(pages, bytes);
    }
    void unlock(void* pages, std::size_t bytes) noexcept override {
        calls.push_back("unlock");
        realSecretMemory().unlock(pages, bytes);
    }
    std::size_t pageSize() const noexcept override { return realSecretMemory().pageSize(); }

    std::vector<std::string> calls;
    bool refuseMap = false;
    bool refuseLock = false;
    bool wiped = true;
};

using Calls = std::vector<std::string>;

TEST(SecretMemoryTest, ASecretLivesOutOfDumpsAndSwapAndIsWipedBeforeItGoes) {
    struct Case {
        const char* name;
        bool refuseLock;  // past the locked-memory limit
        Calls calls;
    };
    const Case cases[] = {
        {"locked", false, {"map", "dontdump", "lock", "unlock", "unmap"}},
        {"over the lock limit", true, {"map", "dontdump", "lock refused", "unmap"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCalls recording;
        recording.refuseLock = c.refuseLock;
        {
            SecureString secret("arena-Tq7-secreta");
            EXPECT_EQ(secret.view(), "arena-Tq7-secreta");
            EXPECT_EQ(secret.data()[secret.size()], '\0');
            SecureString moved(std::move(secret));  // takes the block over, maps nothing
            EXPECT_EQ(moved.view(), "arena-Tq7-secreta");
        }
        EXPECT_EQ(recording.calls, c.calls);
        EXPECT_TRUE(recording.wiped);
    }
}

TEST(SecretMemoryTest, NoPagesIsAnAllocationFailureAndAnEmptySecretTakesNone) {
    RecordingCalls recording;
    recording.refuseMap = true;
    EXPECT_THROW(SecureString("x"), std::bad_alloc);
    const SecureString empty("");
    EXPECT_STREQ(empty.data(), "");
    EXPECT_EQ(recording.calls, (Calls{"map"}));
}

// The kernel's own word: the page holding a secret is marked "dd" (do not dump).
TEST(SecretMemoryTest, TheKernelLeavesTheSecretsPageOutOfDumps) {
    const SecureString secret("pizarra-Lm2-secreta");
    const auto address = reinterpret_cast<std::uintptr_t>(secret.data());
    std::ifstream smaps("/proc/self/smaps");
    if (!smaps) GTEST_SKIP() << "no /proc/self/smaps";
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= address && address < to;
        } else if (inside && line.starts_with("VmFlags:")) {
            EXPECT_NE(line.find(" dd"), std::string::npos) << line;
            return;
        }
    }
    ADD_FAILURE() << "the secret's mapping was not found";
}

}  // namespace
}  // namespace ojovela
