/*
 * Ties devices to accounts that have a user id and a password, and lets a device take another's
 * place when an account is full. registration looks the account up in a short transaction, does
 * the password work with none open, then looks again in a second transaction and decides. A full
 * account is answered with a token, which the device brings to overwrite to make the swap. Most
 * outcomes are a bare number in a successful reply, and changes are kept only on paths that reach
 * tx.commit().
 */
#include "server/RegistrationEndpoint.h"

#include "server/AccountLinks.h"
#include "server/Accounts.h"
#include "server/Log.h"

namespace server {

namespace {

Reply code(int result) {
    return Reply::ok(std::to_string(result) + "\n");
}

// A name or id the protocol can carry back: 1-16 characters, no control characters and no
// field separator (the user record is a "|"-separated line).
bool isAcceptableField(const std::string& text) {
    // The length is counted in characters, so a name in a multi-byte script is not cut short by
    // its bytes.
    if (text.empty() || characterCount(text) > RegistrationEndpoint::kMaxFieldCharacters) {
        return false;
    }
    // Unsigned matters: as signed char, the bytes of non-ASCII UTF-8 text would be negative and
    // fail the test for control characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '|') {
            return false;
        }
    }
    return true;
}

// Used for passwords, where "|" is allowed because they do not go into the user record.
bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// Returns now unchanged if it cannot be parsed, so the result is then no later than the input.
std::string later(const std::string& now, long long seconds) {
    std::optional<LocalTime> t = parseTimeStamp(now);
    return t ? formatTimeStamp(addSeconds(*t, seconds)) : now;
}

} // namespace

// The defaults are static, so the returned reference stays valid after the call.
const AccountSettings& RegistrationEndpoint::settings() const {
    static const AccountSettings defaults;
    return context_.accounts ? *context_.accounts : defaults;
}

Reply RegistrationEndpoint::registration(const Params& params) {
    std::string deviceId, name, userId, password, reason;
    if (auto bad = readDeviceId(params, deviceId)) {
        return *bad;
    }
    if (!params.single("name", name, reason) || !params.single("uid", userId, reason) ||
        !params.single("ups", password, reason)) {
        return Reply::error(400, reason);
    }
    // Unlike the name and id, the password is limited in bytes, which bounds the input to the
    // hashing below.
    if (!isAcceptableField(name) || !isAcceptableField(userId) || password.empty() ||
        password.size() > kMaxPasswordBytes || hasControlCharacter(password)) {
        return code(0);
    }
    const AccountSettings& rules = settings();
    if (rules.words.contains(name) || rules.words.contains(userId)) {
        return code(10);
    }
    const std::string now = formatTimeStamp(context_.clock.now());

    // First look, in a short transaction of its own: is there such an account, and is it being
    // guessed at?
    std::optional<AccountLinks::Account> existing;
    // An empty result means carry on; a Reply ends the request here. What the lookup found leaves
    // the transaction through existing.
    std::optional<Reply> early =
        context_.store.perform([&](Store::Transaction& tx) -> std::optional<Reply> {
            // Cleared first, so that a repeated run of this body does not keep an account found by
            // an earlier one.
            existing.reset();
            if (!tx.ok()) {
                return storeUnavailable();
            }
            AccountLinks links(tx.db());
            bool failed = false;
            existing = links.accountByUserId(userId, failed);
            if (failed) {
                return storeFailure(tx);
            }
            if (existing) {
                std::optional<AccountLinks::Failures> f = links.failures(userId);
                if (!f) {
                    return storeFailure(tx);
                }
                // Refused before the slow verification, and with the same 11 as a wrong password.
                // At lockedUntil itself attempts are accepted again.
                if (!f->lockedUntil.empty() && now < f->lockedUntil) {
                    return code(11);
                }
            }
            return std::nullopt;
        });
    if (early) {
        return *early;
    }

    // The slow part, outside any transaction: Argon2id takes a good fraction of a second.
    std::string newHash;
    bool passwordMatches = false;
    // The password rules apply to new accounts only; for an existing one, all that matters is
    // whether the password matches. A nonzero rule result is itself the reply code.
    if (existing) {
        passwordMatches = passwords::verify(existing->passwordHash, password);
    } else {
        if (int rule = passwords::ruleResult(password)) {
            return code(rule);
        }
        newHash = passwords::hash(password, rules.cost);
        if (newHash.empty()) {
            log("registration: the password could not be hashed");
            return Reply::error(503, "the server is busy; try again");
        }
    }

    return context_.store.perform([&](Store::Transaction& tx) -> Reply {
        if (!tx.ok()) {
            return storeUnavailable();
        }
        AccountLinks links(tx.db());
        Accounts accounts(tx.db());
        bool failed = false;
        // The first transaction has ended, so its findings may be out of date. The password result
        // holds only if the same user and hash are still there.
        std::optional<AccountLinks::Account> current = links.accountByUserId(userId, failed);
        if (failed) {
            return storeFailure(tx);
        }
        // Another request made or changed the account meanwhile: let the device try again.
        if (current.has_value() != existing.has_value() ||
            (existing && (current->masterId != existing->masterId ||
                          current->passwordHash != existing->passwordHash))) {
            return code(0);
        }
        // The account's row is locked: devices joining it at the same moment are counted
        // in turn, and so are wrong passwords.
        if (existing && !accounts.lockedUser(existing->masterId)) {
            return storeFailure(tx);
        }

        if (!existing) {
            std::optional<User> user = accounts.userForDevice(deviceId, now, context_.random);
            std::optional<bool> registered =
                user ? links.isRegistered(user->masterId) : std::nullopt;
            if (!registered) {
                return storeFailure(tx);
            }
            // A user that already has an account cannot be given a second one, so the device is
            // detached first and userForDevice is asked again.
            if (*registered) {
                // The device leaves its old account for a new user of its own.
                if (!links.removeDevice(deviceId) ||
                    !(user = accounts.userForDevice(deviceId, now, context_.random))) {
                    return storeFailure(tx);
                }
            }
            if (!links.createAccount(user->masterId, userId, name, newHash, now) || !tx.commit()) {
                return storeFailure(tx);
            }
            log("registration: a new account for user %lld", user->masterId);
            return code(1);
        }

        if (!passwordMatches) {
            std::optional<AccountLinks::Failures> f = links.failures(userId);
            if (!f) {
                return storeFailure(tx);
            }
            // A new count starts when there is none or the window has passed. With a window of 600
            // s and a first failure at 10:00:00, one at 10:10:00 still adds to the count and one
            // at 10:10:01 starts over.
            if (f->firstAt.empty() || later(f->firstAt, rules.guessWindowSeconds) < now) {
                *f = AccountLinks::Failures{0, now, ""};
            }
            // With a limit of 5, the fifth wrong password sets the lock. The count goes back to 0
            // with it, so after the lock the device has the full number of tries again.
            if (++f->count >= rules.guessLimit) {
                log("registration: too many wrong passwords for one user id; refused for %lld s",
                    rules.lockSeconds);
                *f = AccountLinks::Failures{0, now, later(now, rules.lockSeconds)};
            }
            // The commit is needed although the request is refused; without it the failure would
            // not be counted.
            if (!links.setFailures(userId, *f) || !tx.commit()) {
                return storeFailure(tx);
            }
            return code(11);
        }
        if (!links.clearFailures(userId)) {
            return storeFailure(tx);
        }
        std::optional<User> user = accounts.userForDevice(deviceId, now, context_.random);
        if (!user) {
            return storeFailure(tx);
        }
        // The device is already in this account, so nothing moves; the commit keeps the cleared
        // failures.
        if (user->masterId == existing->masterId) {
            return tx.commit() ? code(2) : storeFailure(tx);
        }
        std::optional<int> devices = links.deviceCount(existing->masterId);
        if (!devices) {
            return storeFailure(tx);
        }
        // With a maximum of 3, a device joins an account that has 2 and gets a token for one that
        // has 3. The device receives the token itself while the store gets its digest, bound to
        // this device and account and to an expiry time.
        if (*devices >= rules.maxDevices) {
            const std::string token = passwords::newToken();
            if (token.empty() ||
                !links.addOverwriteToken(passwords::tokenDigest(token), existing->masterId,
                                         deviceId, later(now, rules.overwriteTokenSeconds), now) ||
                !tx.commit()) {
                return storeFailure(tx);
            }
            return Reply::ok("3\n" + token + "\n");
        }
        if (!links.moveDevice(deviceId, existing->masterId, now) || !tx.commit()) {
            return storeFailure(tx);
        }
        log("registration: a device joined user %lld", existing->masterId);
        return code(2);
    });
}

// Second step after a reply of 3. No password is asked for again: the token stands for the one
// already checked.
Reply RegistrationEndpoint::overwrite(const Params& params) {
    std::string deviceId, token, reason;
    if (auto bad = readDeviceId(params, deviceId)) {
        return *bad;
    }
    if (!params.single("mid", token, reason)) {
        return Reply::error(400, reason);
    }
    const std::string now = formatTimeStamp(context_.clock.now());
    const std::string digest = passwords::tokenDigest(token);
    return context_.store.perform([&](Store::Transaction& tx) -> Reply {
        if (!tx.ok()) {
            return storeUnavailable();
        }
        AccountLinks links(tx.db());
        Accounts accounts(tx.db());
        bool failed = false;
        std::optional<AccountLinks::OverwriteToken> t = links.overwriteToken(digest, failed);
        if (failed) {
            return storeFailure(tx);
        }
        // An unknown, used, foreign or expired token gets the same 0, so the reply does not tell
        // which it was. A token is still good at the very second of expiresAt.
        if (!t || t->used || t->deviceId != deviceId || t->expiresAt < now) {
            return code(0);
        }
        // Locked before the devices are counted, as in registration, so two devices joining at
        // once cannot both act on the same count.
        if (!accounts.lockedUser(t->masterId)) {
            return storeFailure(tx);
        }
        std::optional<User> user = accounts.userForDevice(deviceId, now, context_.random);
        std::optional<int> devices = links.deviceCount(t->masterId);
        if (!user || !devices) {
            return storeFailure(tx);
        }
        // If the device has joined the account meanwhile, no other is pushed out and the token is
        // just used up.
        if (user->masterId != t->masterId) {
            // Counted afresh, because a place may have come free since the token was issued; then
            // nobody is removed. With a maximum of 3 and 3 devices, one leaves before this one
            // moves in, and the count stays 3.
            if (*devices >= settings().maxDevices) {
                std::optional<std::string> oldest = links.leastRecentDevice(t->masterId, deviceId);
                if (oldest && !links.removeDevice(*oldest)) {
                    return storeFailure(tx);
                }
            }
            if (!links.moveDevice(deviceId, t->masterId, now)) {
                return storeFailure(tx);
            }
        }
        // Marked in the same transaction as the move, so a token is not spent on a swap that
        // failed, nor a swap made with a token left usable.
        if (!links.markTokenUsed(digest) || !tx.commit()) {
            return storeFailure(tx);
        }
        log("registration: a device took the place of another of user %lld", t->masterId);
        return code(1);
    });
}

} // namespace server
