/*
 * Keeps the account's name and ID in the settings and its password with the platform host, filed
 * under the user ID. A plain password found in the settings is handed to the host on the first
 * read that succeeds in storing it. Reading the password can therefore write to the settings.
 */
#include "general/StoredAccount.h"

#include "engine/Log.h"
#include "engine/Settings.h"
#include "general/UserRecord.h"
#include "platform/Host.h"

namespace general {

std::string storedUserName() {
    return engine::Settings::instance().getString(kUserNameKey, "");
}

std::string storedUserID() {
    return engine::Settings::instance().getString(kUserIDKey, "");
}

std::string storedPassword() {
    engine::Settings& settings = engine::Settings::instance();
    const std::string userID = storedUserID();
    platform::Host* host = platform::installedHost();
    const std::string plain = settings.getString(kPlainPasswordKey, "");
    if (!plain.empty()) {
        // Without a host to take it the plain copy stays where it was rather than be lost.
        if (host && host->storePassword(userID, plain)) {
            // Emptied only after the host has accepted the password, so a failed move is tried
            // again on the next read.
            settings.setString(kPlainPasswordKey, "");
            settings.flush();
            engine::log("account: the password moved into protected storage");
        }
        return plain;
    }
    if (!host) {
        return "";
    }
    return host->loadPassword(userID).value_or("");
}

void storeAccount(const std::string& userName, const std::string& userID,
                  const std::string& password) {
    engine::Settings& settings = engine::Settings::instance();
    // Read before the new ID overwrites it, as the old host entry is erased by it below.
    const std::string previousID = storedUserID();
    settings.setString(kUserNameKey, userName);
    settings.setString(kUserIDKey, userID);
    // storedPassword prefers a plain copy, so one left here would hide the new password.
    if (settings.hasKey(kPlainPasswordKey)) {
        settings.setString(kPlainPasswordKey, "");
    }
    settings.flush();
    platform::Host* host = platform::installedHost();
    if (!host) {
        return;
    }
    if (previousID != userID) {
        host->erasePassword(previousID);
    }
    if (!host->storePassword(userID, password)) {
        engine::log("account: the password is kept for this run only");
    }
}

} // namespace general
