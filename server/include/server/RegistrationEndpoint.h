#pragma once

#include "server/AccountRules.h"
#include "server/Request.h"
#include "server/ServerContext.h"

namespace server {

// "userRegist2.cgi" (POST id=DEVICE&name=NAME&uid=USERID&ups=PASSWORD) ties the device to an
// account, and "userOverwrite.cgi" (POST id=DEVICE&mid=TOKEN) lets a device take the place
// of one of a full account's devices. Both answer a result code on line 1:
//   registration  1 a new account was made (the device's user becomes it)
//                 2 the device joined the existing account whose password it gave
//                 3 the account has its maximum of devices; line 2: a one-time token
//                10 the name or the user id holds a word of the word list
//                11 wrong password, or too many wrong ones lately (then not even checked)
//                12 a new password shorter than 8 characters
//                13 a new password without both a letter and a digit
//                 0 anything else (an empty or overlong field, a race with another device)
//   overwrite     1 the device replaced the account's least recently seen device
//                 0 anything else: the token unknown, used, expired or not this device's
// Missing or repeated parameters are 400, as everywhere. The password is hashed with
// Argon2id outside the store's lock and is never logged, stored or answered in the clear.
class RegistrationEndpoint {
public:
    explicit RegistrationEndpoint(ServerContext& context) : context_(context) {}
    Reply registration(const Params& params);
    Reply overwrite(const Params& params);

    // The longest user name and user id (characters), as the form allows.
    static constexpr size_t kMaxFieldCharacters = 16;
    // Passwords longer than this (bytes) are refused without hashing.
    static constexpr size_t kMaxPasswordBytes = 256;

private:
    const AccountSettings& settings() const;
    ServerContext& context_;
};

} // namespace server
