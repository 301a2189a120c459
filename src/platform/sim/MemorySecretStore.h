#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/SecureString.h"
#include "unlock/vault/AccountVerifier.h"
#include "unlock/vault/SecretStore.h"

namespace ojovela::sim {

// A secret store held in memory, keyed by (service, account). Safe from any thread.
class MemorySecretStore final : public SecretStore {
  public:
    struct Item {
        std::string label;
        SecureString data;
    };

    SecretStatus remove(const SecretQuery& query) noexcept override;
    SecretStatus add(const SecretQuery& query, std::string_view label,
                     const SecureString& secret) noexcept override;
    // Counted with the adds, and failed by `failAdds`.
    SecretStatus replace(const SecretQuery& query, std::string_view label,
                         const SecureString& secret) noexcept override;
    SecretReadResult read(const SecretQuery& query) noexcept override;
    SecretStatus exists(const SecretQuery& query) noexcept override;

    // Puts an item in place directly (raw bytes, not necessarily UTF-8).
    void put(const SecretQuery& query, std::string_view label, std::string_view bytes);
    std::optional<Item> item(const SecretQuery& query) const;
    std::size_t size() const;

    // The next `count` adds fail.
    void failAdds(int count);
    // Every delete answers `status` without deleting (success restores normal deletes).
    void failRemoves(SecretStatus status);
    // Reads and existence tests answer failure (a locked store).
    void setLocked(bool locked);
    // Reads answer failure while existence tests still find the item (a store that refuses to
    // hand the secret over).
    void failReads(bool fail);

    int adds() const;
    int removes() const;

  private:
    using Key = std::pair<std::string, std::string>;
    mutable std::mutex mutex_;
    std::map<Key, Item> items_;
    int failingAdds_ = 0;
    SecretStatus removeStatus_ = SecretStatus::success;
    bool locked_ = false;
    bool failReads_ = false;
    int adds_ = 0;
    int removes_ = 0;
};

// A login account with one accepted password. Safe from any thread.
class SimAccount final : public AccountVerifier {
  public:
    explicit SimAccount(std::string loginName = "usuario") : loginName_(std::move(loginName)) {}

    std::string loginName() noexcept override { return loginName_; }
    bool verifyAccountPassword(std::string_view loginName,
                               const SecureString& password) noexcept override;

    void setPassword(std::string_view password);
    int verifications() const;

  private:
    std::string loginName_;
    mutable std::mutex mutex_;
    SecureString password_;
    int verifications_ = 0;
};

}  // namespace ojovela::sim
