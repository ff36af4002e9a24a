// The rules behind the account endpoints: the word list, the password rules and hashes,
// and the server's own settings (device limit, word list from a file) as the endpoint
// applies them.

#include <gtest/gtest.h>

#include <fstream>

#include "ServerTestSupport.h"
#include "server/AccountLinks.h"
#include "server/AccountRules.h"
#include "server/RegistrationEndpoint.h"

namespace {

using namespace server;
using servertest::TempDir;

// The match is on any part of the text, but spaces count: "on i" does not contain "oni". Empty
// text contains no word.
TEST(WordList, FindsAWordAnywhereIgnoringAsciiCase) {
    WordList words({"Oni", "あく"});
    EXPECT_TRUE(words.contains("oni"));
    EXPECT_TRUE(words.contains("xxONIxx"));
    EXPECT_TRUE(words.contains("わるい あくま"));
    EXPECT_FALSE(words.contains("on i"));
    EXPECT_FALSE(words.contains(""));
    EXPECT_TRUE(WordList::defaults().size() > 0);
}

TEST(WordList, LoadsOneWordALineSkippingCommentsAndBlanks) {
    TempDir dir;
    const auto file = dir.path() / "words.txt";
    std::ofstream(file) << "# refused words\n\n  kappa \r\nたぬき\n";
    WordList words;
    std::string error;
    ASSERT_TRUE(WordList::load(file, words, error)) << error;
    // Of the four lines only two count. The spaces and the carriage return around "kappa" must be
    // trimmed, or "KAPPA01" below would not match.
    EXPECT_EQ(words.size(), 2u);
    EXPECT_TRUE(words.contains("KAPPA01"));
    EXPECT_TRUE(words.contains("たぬきち"));
    EXPECT_FALSE(words.contains("# refused words"));
    EXPECT_FALSE(WordList::load(dir.path() / "missing.txt", words, error));
    // The message has to name the file that could not be loaded.
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
}

// Result 12 is for passwords that are too short and 13 for those lacking an ASCII letter or a
// digit. Length is judged first, as the empty password gives 12. It counts characters and not
// bytes: "もも1a" is 8 bytes in UTF-8 but only 4 characters, so it gives 12.
TEST(Passwords, RulesForANewPassword) {
    const struct {
        const char* password;
        int result;
    } cases[] = {
        {"momo2024", 0},  {"a1a1a1a1", 0},        {"Momo202", 12},
        {"", 12},         {"もも1a", 12},         {"momotaro", 13},
        {"20242024", 13}, {"ももたろう2024", 13}, {"ももたろうa2024", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passwords::ruleResult(c.password), c.result) << c.password;
    }
}

TEST(Passwords, AHashIsArgon2idVerifiesOnlyItsPasswordAndHoldsNoCopy) {
    const std::string h = passwords::hash("momo2024", PasswordCost::minimal());
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    ASSERT_EQ(h.rfind("$argon2id$", 0), 0u) << h;
    EXPECT_EQ(h.find("momo2024"), std::string::npos);
    EXPECT_TRUE(passwords::verify(h, "momo2024"));
    EXPECT_FALSE(passwords::verify(h, "momo2025"));
    // An empty stored hash must match no password.
    EXPECT_FALSE(passwords::verify("", "momo2024"));
    // Salted: the same password twice gives two hashes.
    EXPECT_NE(passwords::hash("momo2024", PasswordCost::minimal()), h);
}

TEST(Passwords, TokensAreFreshAndStoredAsDigests) {
    const std::string a = passwords::newToken(), b = passwords::newToken();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    // The digest has to be repeatable, unlike the salted password hash, so that a presented token
    // can be compared with the stored digest.
    EXPECT_EQ(passwords::tokenDigest(a), passwords::tokenDigest(a));
    EXPECT_NE(passwords::tokenDigest(a), passwords::tokenDigest(b));
    EXPECT_EQ(passwords::tokenDigest(a).find(a), std::string::npos);
}

// The endpoint with settings of its own: one device per account, a word list of one word.
class RegistrationSettingsTest : public ::testing::Test {
protected:
    // The members, including the context that points at the settings, are built before this runs.
    // These values take effect only because the endpoint reaches the settings through that pointer
    // when it handles a request.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(store.open((dir.path() / "store.db").string(), error)) << error;
        settings.maxDevices = 1;
        settings.words = WordList({"kappa"});
        settings.cost = PasswordCost::minimal();
    }
    // Refusals also arrive with status 200, so the tests tell them apart by the result number in
    // the body.
    std::string answer(const std::string& body) {
        std::optional<Params> form = Params::fromForm(body);
        EXPECT_TRUE(form);
        Reply r = endpoint.registration(*form);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.body;
    }

    // Members are built in this order and destroyed in reverse. The context needs the objects
    // above it, and the directory must outlive the store that has its database there.
    TempDir dir;
    Catalogue catalogue;
    Store store;
    ManualClock clock{LocalTime{2024, 7, 5, 10, 0, 0}};
    servertest::ScriptedRandom random{{1, 2, 3, 4, 5, 6, 7, 8}};
    AccountSettings settings;
    ServerContext context{catalogue, store, clock, random, &settings};
    RegistrationEndpoint endpoint{context};
};

// The three requests build on each other. The first is refused for the listed word in the uid, the
// second creates the account from A, and the third uses the same uid and password from B, which
// exceeds the limit of one device.
TEST_F(RegistrationSettingsTest, TheDeviceLimitAndTheWordListAreTheServers) {
    EXPECT_EQ(answer("id=A&name=Taro&uid=kappa1&ups=momo2024"), "10\n");
    // The default list no longer applies.
    EXPECT_EQ(answer("id=A&name=admin&uid=taro01&ups=momo2024"), "1\n");
    const std::string full = answer("id=B&name=Taro&uid=taro01&ups=momo2024");
    // Only the first line is fixed here; whatever follows the 3 is left open.
    EXPECT_EQ(full.rfind("3\n", 0), 0u) << full;
}

} // namespace
