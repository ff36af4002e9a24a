#pragma once

#include <map>
#include <optional>
#include <string>

namespace host {

// Keeps the user's password in the desktop's Secret Service (the keyring, through
// libsecret: schema "org.otogi.Password", attribute "account", default collection).
//
// Where no Secret Service can be reached (no D-Bus session, as on a headless machine or
// in CI, or a bus without the service) passwords are kept in memory for the run only,
// never written anywhere, and one log line says so. No call blocks for long: without
// DBUS_SESSION_BUS_ADDRESS the bus is not even tried, and every call to the service is
// given up after a time limit. Passwords are never logged.
//
// Main thread only.
class CredentialStore {
public:
    struct Timeouts {
        int probeMs = 2000;      // the first contact with the service
        int operationMs = 15000; // each store, lookup or clear (an unlock prompt may show)
    };

    CredentialStore() : CredentialStore(Timeouts{}) {}
    explicit CredentialStore(Timeouts timeouts);
    ~CredentialStore();
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    // True when the password is kept: in the keyring, or in memory when this session has
    // no keyring. False when the keyring refused it; it is then kept in memory for this
    // run all the same, so the rest of the run can use it.
    bool store(const std::string& account, const std::string& password);
    std::optional<std::string> load(const std::string& account);
    void erase(const std::string& account);

    // Whether the Secret Service is used (decided on the first call).
    bool usesKeyring();

private:
    enum class Backend { Unknown, Keyring, Memory };

    void decideBackend();
    void keepInMemory(const std::string& account, const std::string& password);
    void forgetInMemory(const std::string& account);

    Timeouts timeouts_;
    Backend backend_ = Backend::Unknown;
    std::map<std::string, std::string> memory_;
};

} // namespace host
