#include "platform/sim/MemorySecretStore.h"

namespace ojovela::sim {

SecretStatus MemorySecretStore::remove(const SecretQuery& query) noexcept {
    std::lock_guard lock(mutex_);
    ++removes_;
    if (removeStatus_ != SecretStatus::success) return removeStatus_;
    return items_.erase({query.service, query.account}) != 0 ? SecretStatus::success
                                                             : SecretStatus::notFound;
}

SecretStatus MemorySecretStore::add(const SecretQuery& query, std::string_view label,
                                    const SecureString& secret) noexcept {
    std::lock_guard lock(mutex_);
    ++adds_;
    if (failingAdds_ > 0) {
        --failingAdds_;
        return SecretStatus::failure;
    }
    const auto [it, inserted] =
        items_.try_emplace({query.service, query.account}, Item{std::string(label), secret});
    return inserted ? SecretStatus::success : SecretStatus::failure;
}

SecretStatus MemorySecretStore::replace(const SecretQuery& query, std::string_view label,
                                        const SecureString& secret) noexcept {
    std::lock_guard lock(mutex_);
    ++adds_;
    if (failingAdds_ > 0) {
        --failingAdds_;
        return SecretStatus::failure;
    }
    if (locked_) return SecretStatus::failure;
    items_.insert_or_assign({query.service, query.account}, Item{std::string(label), secret});
    return SecretStatus::success;
}

SecretReadResult MemorySecretStore::read(const SecretQuery& query) noexcept {
    std::lock_guard lock(mutex_);
    if (locked_ || failReads_) return {SecretStatus::failure, {}};
    const auto found = items_.find({query.service, query.account});
    if (found == items_.end()) return {SecretStatus::notFound, {}};
    return {SecretStatus::success, found->second.data};
}

SecretStatus MemorySecretStore::exists(const SecretQuery& query) noexcept {
    std::lock_guard lock(mutex_);
    if (locked_) return SecretStatus::failure;
    return items_.count({query.service, query.account}) != 0 ? SecretStatus::success
                                                             : SecretStatus::notFound;
}

void MemorySecretStore::put(const SecretQuery& query, std::string_view label,
                            std::string_view bytes) {
    std::lock_guard lock(mutex_);
    items_.insert_or_assign({query.service, query.account},
                            Item{std::string(label), SecureString(bytes)});
}

std::optional<MemorySecretStore::Item> MemorySecretStore::item(const SecretQuery& query) const {
    std::lock_guard lock(mutex_);
    const auto found = items_.find({query.service, query.account});
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

std::size_t MemorySecretStore::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

void MemorySecretStore::failAdds(int count) {
    std::lock_guard lock(mutex_);
    failingAdds_ = count;
}

void MemorySecretStore::failRemoves(SecretStatus status) {
    std::lock_guard lock(mutex_);
    removeStatus_ = status;
}

void MemorySecretStore::setLocked(bool locked) {
    std::lock_guard lock(mutex_);
    locked_ = locked;
}

void MemorySecretStore::failReads(bool fail) {
    std::lock_guard lock(mutex_);
    failReads_ = fail;
}

int MemorySecretStore::adds() const {
    std::lock_guard lock(mutex_);
    return adds_;
}

int MemorySecretStore::removes() const {
    std::lock_guard lock(mutex_);
    return removes_;
}

bool SimAccount::verifyAccountPassword(std::string_view loginName,
                                       const SecureString& password) noexcept {
    std::lock_guard lock(mutex_);
    ++verifications_;
    return loginName == loginName_ && !password_.empty() && password == password_;
}

void SimAccount::setPassword(std::string_view password) {
    std::lock_guard lock(mutex_);
    password_ = SecureString(password);
}

int SimAccount::verifications() const {
    std::lock_guard lock(mutex_);
    return verifications_;
}

}  // namespace ojovela::sim
