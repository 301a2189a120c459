#pragma once

#include <string>
#include <string_view>

#include "base/SecureString.h"

namespace ojovela {

// The base query of a generic-password item: every lookup, delete and add names exactly
// these two attributes.
struct SecretQuery {
    std::string service;
    std::string account;
};

enum class SecretStatus {
    success,
    notFound,  // no item matches
    failure,   // anything else: locked store, no service, access denied...
};

struct SecretReadResult {
    SecretStatus status = SecretStatus::failure;
    SecureString data;  // the item's bytes when status is success
};

// The user's secret store (login keychain, Secret Service...). Blocking; called only on the
// vault's serial queue. Adapters report every failure, their own errors included, as a status
// and never throw.
class SecretStore {
  public:
    virtual ~SecretStore() = default;

    // Deletes every item matching `query`; notFound when there was none.
    virtual SecretStatus remove(const SecretQuery& query) noexcept = 0;
    // Adds one item with `query`'s attributes, `label` and `secret` as its data. Fails when a
    // matching item already exists.
    virtual SecretStatus add(const SecretQuery& query, std::string_view label,
                             const SecureString& secret) noexcept = 0;
    // Leaves exactly one item matching `query`, with `label` and `secret`, in one call: an
    // existing item is overwritten in place, so no moment passes with none stored.
    virtual SecretStatus replace(const SecretQuery& query, std::string_view label,
                                 const SecureString& secret) noexcept = 0;
    // The data of one matching item.
    virtual SecretReadResult read(const SecretQuery& query) noexcept = 0;
    // success when a matching item exists.
    virtual SecretStatus exists(const SecretQuery& query) noexcept = 0;
};

}  // namespace ojovela
