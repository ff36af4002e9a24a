#pragma once

#include <string>

// The account this device is registered with: the user name and user id in the settings
// store, the password in the host's protected credential storage (under the user id) and
// never in the settings file.
namespace general {

inline constexpr const char* kUserIDKey = "UDKeyUserID";
// Where an earlier installation kept the password in the clear; emptied once it moved.
inline constexpr const char* kPlainPasswordKey = "UDKeyUserPassword";

std::string storedUserName();
std::string storedUserID();
// The stored password ("" without one). A password still under the plain key moves into
// the protected storage here, and the plain key is emptied once the host has taken it.
std::string storedPassword();
// Stores the account after the server accepted it: the name and id (flushed) and the
// password in protected storage; a password kept for another user id is erased.
void storeAccount(const std::string& userName, const std::string& userID,
                  const std::string& password);

} // namespace general
