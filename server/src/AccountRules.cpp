/*
 * Decides which texts and passwords are acceptable, and makes and checks password hashes and
 * tokens with libsodium. Functions that need the library go through sodiumReady first and answer
 * with an empty string or false when it cannot be used, so callers must test for an empty result
 * before storing it. Hashing and checking share one process-wide semaphore that limits how many
 * run at once.
 */
#include "server/AccountRules.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <semaphore>

namespace server {

namespace {

// Changes A to Z and nothing else, whatever the locale; the bytes of multi-byte UTF-8 characters
// lie above that range and pass through intact.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Stripping "\r" lets a word list with Windows line ends work.
std::string trimmed(const std::string& line) {
    size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return "";
    }
    size_t end = line.find_last_not_of(" \t\r");
    return line.substr(begin, end - begin + 1);
}

bool sodiumReady() {
    // Initialised once, even with several threads arriving together; a failure is remembered for
    // the life of the process. sodium_init gives 1 when already initialised, hence the test for >=
    // 0.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string hex(const unsigned char* bytes, size_t size) {
    // sodium_bin2hex also writes a closing NUL, so 16 bytes need 33 characters, of which pop_back
    // leaves 32.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

} // namespace

WordList::WordList(std::vector<std::string> words) {
    for (std::string& w : words) {
        // An empty word would be found in every text. Words are lowered here because contains
        // lowers just the text it is given.
        if (!w.empty()) {
            words_.push_back(lowerAscii(w));
        }
    }
}

WordList WordList::defaults() {
    return WordList({"admin", "root", "otogi", "fuck", "shit", "bitch", "sex", "porn", "kill",
                     "うんこ", "ちんこ", "しね", "死ね", "ばか", "馬鹿", "殺す"});
}

bool WordList::load(const std::filesystem::path& file, WordList& out, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read the word list " + file.string();
        return false;
    }
    std::vector<std::string> words;
    std::string line;
    while (std::getline(in, line)) {
        std::string word = trimmed(line);
        if (!word.empty() && word[0] != '#') {
            words.push_back(word);
        }
    }
    // The file's words replace the previous list, defaults included; on a read error above, out is
    // left untouched.
    out = WordList(std::move(words));
    return true;
}

// Matches anywhere inside the text, not whole words: "Badminton" contains "admin".
bool WordList::contains(std::string_view text) const {
    const std::string lower = lowerAscii(text);
    return std::any_of(words_.begin(), words_.end(),
                       [&](const std::string& w) { return lower.find(w) != std::string::npos; });
}

PasswordCost PasswordCost::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::minimal() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

size_t characterCount(std::string_view text) {
    size_t count = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so "死ね" is 6
        // bytes but counts as 2.
        if ((c & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

namespace passwords {

namespace {

// Each hash or check takes its cost's memory (64 MiB at the interactive cost) for a moment:
// with every worker thread hashing at once the server would need gigabytes. A few at a time
// is as fast for a server with a few cores, and the rest wait their turn.
constexpr std::ptrdiff_t kConcurrentHashes = 4;
std::counting_semaphore<kConcurrentHashes> g_hashing(kConcurrentHashes);

// Holds one of the turns for as long as it lives.
class HashingTurn {
public:
    HashingTurn() { g_hashing.acquire(); }
    ~HashingTurn() { g_hashing.release(); }
    // A copy would give back a turn it never took and let a fifth hash run.
    HashingTurn(const HashingTurn&) = delete;
    HashingTurn& operator=(const HashingTurn&) = delete;
};

} // namespace

// Length is judged first: "abc123" gives 12, "abcdefgh" gives 13 and "abcdefg1" gives 0. Non-ASCII
// characters add to the length but are neither letter nor digit here.
int ruleResult(std::string_view password) {
    if (characterCount(password) < 8) {
        return 12;
    }
    bool letter = false, digit = false;
    for (unsigned char c : password) {
        letter = letter || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        digit = digit || (c >= '0' && c <= '9');
    }
    return letter && digit ? 0 : 13;
}

std::string hash(std::string_view password, const PasswordCost& cost) {
    if (!sodiumReady()) {
        return "";
    }
    char out[crypto_pwhash_STRBYTES];
    HashingTurn turn;
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit, cost.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return "";
    }
    return out;
}

// Needs no cost, since the hash string holds its own limits and salt. The empty string that a
// failed hash returns matches no password.
bool verify(const std::string& hash, std::string_view password) {
    if (!sodiumReady() || hash.empty()) {
        return false;
    }
    HashingTurn turn;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string newToken() {
    unsigned char bytes[16];
    if (!sodiumReady()) {
        return "";
    }
    randombytes_buf(bytes, sizeof bytes);
    return hex(bytes, sizeof bytes);
}

// Unkeyed and without salt, so the same token gives the same digest and can be looked up by it.
std::string tokenDigest(std::string_view token) {
    unsigned char digest[crypto_generichash_BYTES];
    if (!sodiumReady()) {
        return "";
    }
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return hex(digest, sizeof digest);
}

} // namespace passwords

} // namespace server
