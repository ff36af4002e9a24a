#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// Words that may not appear in a user name or a user id. Matching ignores ASCII case and
// finds a word anywhere inside the text ("xBADx" holds "bad").
class WordList {
public:
    // A small list of its own, used when no file is given.
    static WordList defaults();
    // One word a line, UTF-8; blank lines and lines starting with '#' are skipped. False
    // (with a reason) when the file cannot be read.
    static bool load(const std::filesystem::path& file, WordList& out, std::string& error);

    explicit WordList(std::vector<std::string> words = {});
    bool contains(std::string_view text) const; // whether text holds one of the words
    size_t size() const { return words_.size(); }

private:
    std::vector<std::string> words_; // lower-cased
};

// How hard a stored password is to recover: the work libsodium's Argon2id spends on each
// hash. The defaults are libsodium's "interactive" limits; a test may lower them.
struct PasswordCost {
    unsigned long long opsLimit;
    size_t memLimit;
    static PasswordCost interactive();
    static PasswordCost minimal();
};

// The rules of the account endpoints. A server without settings of its own uses these.
struct AccountSettings {
    int maxDevices = 3; // devices one account may have
    WordList words = WordList::defaults();
    PasswordCost cost = PasswordCost::interactive();
    // Wrong passwords for one user id: after guessLimit within guessWindowSeconds the id
    // is refused (answer 11, no check) for lockSeconds.
    int guessLimit = 5;
    long long guessWindowSeconds = 15 * 60;
    long long lockSeconds = 15 * 60;
    long long overwriteTokenSeconds = 10 * 60; // how long an overwrite token is good for
    // How many friends an inviter is paid for (the campaign's points each time).
    int maxPaidInvitations = 10;
};

// Passwords, through libsodium. Nothing here logs a password or keeps it.
namespace passwords {
// The rule for a new password: 0 when it is acceptable, 12 when it is shorter than 8
// characters, 13 when it lacks a letter or a digit.
int ruleResult(std::string_view password);
// An Argon2id hash in libsodium's string form (it carries its own salt and limits); empty
// when hashing failed (out of memory).
std::string hash(std::string_view password, const PasswordCost& cost);
bool verify(const std::string& hash, std::string_view password);
// A fresh secret token: 32 hex digits from the system's random source.
std::string newToken();
// What is stored of a token: its BLAKE2b digest in hex, so a copy of the store holds no
// usable token.
std::string tokenDigest(std::string_view token);
} // namespace passwords

// Characters (code points) of UTF-8 text; malformed bytes count one each.
size_t characterCount(std::string_view text);

} // namespace server
