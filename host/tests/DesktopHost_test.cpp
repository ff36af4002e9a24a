/*
 * Runs the desktop host against real files, child processes, sockets and, where available, a
 * keyring, and judges it by what it leaves there and in the log. The base fixture supplies a
 * temporary directory and a captured log, and puts the global server address, share link and
 * language back afterwards. A derived fixture adds a shell script in place of the browser opener,
 * whose records are read back to see which addresses were passed on. The keyring tests run twice:
 * the outer run starts a private D-Bus session in which the same test runs again and does the real
 * work.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CredentialStore.h"
#include "MissingLibrary.h"
#include "SecretLibrary.h"
#include "DesktopHost.h"
#include "DeviceId.h"
#include "WebUrl.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "headless/HeadlessBackend.h"
#include "platform/Host.h"
#include "platform/ServerDomain.h"

namespace fs = std::filesystem;

// POSIX leaves it to the program to declare this variable. runInKeyringSession copies the
// environment from it.
extern char** environ;

namespace {

// A file that cannot be opened reads as an empty string, so callers that need the file to exist
// must check for that themselves.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is closed on return, so the contents are complete on disk before a caller runs the
// file as a program or lets the host read it.
void writeFile(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// A fresh directory per test, the log captured, and the settings bound to a file there.
class DesktopHostTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters inside the string it is given, so the pattern must be
    // writable and dir can be set only after the call.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "otogi-dhost-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directories(dir / "data");
        engine::setLogToStderr(false);
        // The callback writes into this fixture's log, so it has to be removed in TearDown, before
        // the fixture is destroyed.
        observer_ =
            engine::addLogObserver([this](const std::string& line) { log.push_back(line); });
        engine::Settings::instance().open((dir / "settings.json").string());
        // The address, the link and the language belong to the process and not to a host object.
        // Without these copies a test that changes them would affect the ones that run after it.
        savedServer_ = serverBaseURL();
        savedLink_ = snsLinkURL();
        savedLanguage_ = engine::Application::getCurrentLanguage();
    }
    // The settings are closed before the directory that holds their file is deleted. Deletion
    // reports into an error code, so a failed cleanup neither throws nor fails the test.
    void TearDown() override {
        engine::Application::setCurrentLanguage(savedLanguage_);
        setServerBaseURL(savedServer_);
        setSnsLinkURL(savedLink_);
        engine::Settings::instance().close();
        engine::removeLogObserver(observer_);
        engine::setLogToStderr(true);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    bool logged(const std::string& part) const {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // Counts lines, so a line that contains the text twice counts once. Tests use it to show that
    // a notice is given one time and not on each call.
    size_t loggedCount(const std::string& part) const {
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        });
    }

    // With the default empty opener no browser is started. SetUp creates the data directory but
    // not the resource directory, so a test that needs help pages has to make them.
    host::DesktopHost::Options options(const std::string& opener = "") const {
        host::DesktopHost::Options o;
        o.urlOpener = opener;
        o.dataDir = (dir / "data").string();
        o.resourceDir = (dir / "resources").string();
        return o;
    }

    fs::path dir;
    std::vector<std::string> log;

private:
    int observer_ = 0;
    std::string savedServer_;
    std::string savedLink_;
    engine::LanguageType savedLanguage_ = engine::LanguageType::English;
};

// ---- the device id ------------------------------------------------------------------------

bool isV4(const std::string& id) {
    // Index 14 is the first digit of the third group, which holds the version, and index 19 the
    // first of the fourth, which holds the variant. In 12345678-1234-4234-8234-123456789012 they
    // are 4 and 8. The form is checked first, so the indexes are reached only for text that
    // passed.
    return host::isUuidText(id) && id[14] == '4' &&
           std::string("89ab").find(id[19]) != std::string::npos;
}

TEST_F(DesktopHostTest, DeviceIdIsKeptAcrossRunsAndDiffersBetweenDirectories) {
    // The host is a temporary that is gone at the end of the statement, so the next one can know
    // the id only from the file.
    std::string first = host::DesktopHost(options()).uuid();
    ASSERT_TRUE(isV4(first)) << first;
    EXPECT_EQ(host::DesktopHost(options()).uuid(), first) << "a later run must see the same id";
    EXPECT_EQ(readFile(dir / "data" / "device_id"), first + "\n");
    // A leftover temporary file would mean that the save did not run to its end.
    EXPECT_FALSE(fs::exists(dir / "data" / "device_id.tmp"));

    host::DesktopHost::Options other = options();
    other.dataDir = (dir / "other").string();
    fs::create_directories(other.dataDir);
    std::string second = host::DesktopHost(other).uuid();
    EXPECT_TRUE(isV4(second)) << second;
    EXPECT_NE(second, first);
}

TEST_F(DesktopHostTest, DeviceIdFileThatHoldsNoIdIsReplaced) {
    // Besides empty and free text, the list has a last group one digit short, one digit long, a
    // digit where the first dash belongs, and a letter outside the hexadecimal range. The last two
    // have the right length, so a length check alone would accept them.
    const std::string broken[] = {"",
                                  "\n",
                                  "not-a-uuid",
                                  "12345678-1234-4234-8234-12345678901",
                                  "12345678-1234-4234-8234-1234567890123",
                                  "1234567801234-4234-8234-123456789012",
                                  "g2345678-1234-4234-8234-123456789012"};
    for (const std::string& contents : broken) {
        SCOPED_TRACE("file holds \"" + contents + "\"");
        writeFile(dir / "data" / "device_id", contents);
        log.clear();
        std::string id = host::DesktopHost(options()).uuid();
        EXPECT_TRUE(isV4(id)) << id;
        EXPECT_EQ(readFile(dir / "data" / "device_id"), id + "\n");
        EXPECT_TRUE(logged("replaced by a new one"));
        // A further host must accept the replacement, otherwise the id would change on each start.
        EXPECT_EQ(host::DesktopHost(options()).uuid(), id);
    }
}

TEST_F(DesktopHostTest, DeviceIdWrittenByHandIsKeptAsItIs) {
    // An id from an earlier installation (any version, upper case, a line end) stays.
    writeFile(dir / "data" / "device_id", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8\r\n");
    // This id has version digit 1 and would fail isV4, so the rule for stored ids has to stay
    // looser than the form of newly made ones. The carriage return and the line feed are not part
    // of the id.
    EXPECT_EQ(host::DesktopHost(options()).uuid(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    EXPECT_FALSE(logged("replaced"));
}

TEST_F(DesktopHostTest, DeviceIdThatCannotBeSavedStillHoldsForTheRun) {
    host::DesktopHost::Options o = options();
    // Neither this directory nor its parent exists, so the save fails. The same object must then
    // repeat the id from memory, since there is no file to read it back from.
    o.dataDir = (dir / "missing" / "deeper").string();
    host::DesktopHost h(o);
    std::string id = h.uuid();
    EXPECT_TRUE(isV4(id));
    EXPECT_EQ(h.uuid(), id);
    EXPECT_TRUE(logged("cannot save the device id"));
}

// ---- opening addresses --------------------------------------------------------------------

// An opener that records its arguments, NUL-separated after their count, into a file of
// its own per call (and the files it has open beside it, in call.PID.fds).
class OpenerTest : public DesktopHostTest {
protected:
    void SetUp() override {
        DesktopHostTest::SetUp();
        calls = dir / "calls";
        fs::create_directories(calls);
        script = dir / "opener.sh";
        // The shell's process id in the name keeps records of simultaneous calls apart. The record
        // is written under a .tmp name and then renamed, so a reader never meets half of one. The
        // descriptor list is written before that, so it is complete once the record appears.
        writeFile(script,
                  "#!/bin/sh\nf='" + calls.string() +
                      "/call.'$$\n"
                      "ls -l /proc/$$/fd/ > \"$f.fds\"\n"
                      "printf '%s\\0' \"$#\" \"$@\" > \"$f.tmp\" && mv \"$f.tmp\" \"$f\"\n");
        fs::permissions(script, fs::perms::owner_all);
    }

    // The argument vectors of the calls so far (argv[0] left out), once count have come.
    std::vector<std::vector<std::string>> waitForCalls(size_t count) {
        // Polls up to 500 times with 10 ms between tries, about five seconds, and then returns
        // whatever has arrived. Callers must therefore check the size before they index. The
        // records come in directory order, which says nothing about the order of the calls.
        std::vector<std::vector<std::string>> result;
        for (int i = 0; i < 500; ++i) {
            result.clear();
            for (const auto& entry : fs::directory_iterator(calls)) {
                if (entry.path().extension() == ".tmp" || entry.path().extension() == ".fds") {
                    continue;
                }
                std::string data = readFile(entry.path());
                std::vector<std::string> fields;
                size_t start = 0;
                // A NUL ends each field, so empty arguments are kept as well. A call with one
                // address u is stored as "1", NUL, "u", NUL and gives the two fields "1" and "u".
                for (size_t nul; (nul = data.find('\0', start)) != std::string::npos;
                     start = nul + 1) {
                    fields.push_back(data.substr(start, nul - start));
                }
                // The count in the first field does not include itself, so two fields must begin
                // with "1". A mismatch means that the record was cut short or split in the wrong
                // place.
                if (fields.empty() || std::to_string(fields.size() - 1) != fields[0]) {
                    ADD_FAILURE() << "a malformed record";
                    continue;
                }
                fields.erase(fields.begin());
                result.push_back(fields);
            }
            if (result.size() >= count) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return result;
    }

    fs::path calls;
    fs::path script;
};

TEST_F(OpenerTest, WebAddressIsTheOpenersOnlyArgumentUnchanged) {
    host::DesktopHost h(options(script.string()));
    // A descriptor of ours that is not close-on-exec, as a database file might be.
    const fs::path ours = dir / "our-database";
    int fd = ::open(ours.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The upper-case scheme, the escapes and the fragment show that the address is passed on byte
    // for byte, with nothing normalised or decoded on the way.
    const std::string url = "HTTPS://example.com/a/b?x=1&y=%E6%A1%83#top";
    h.openUrl(url);
    auto got = waitForCalls(1);
    ::close(fd);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<std::string>{url});
    EXPECT_TRUE(logged("openUrl: opening " + url));
    // The long listing shows what each descriptor points to, so an inherited database file would
    // appear here by its path.
    for (const auto& entry : fs::directory_iterator(calls)) {
        if (entry.path().extension() == ".fds") {
            std::string fds = readFile(entry.path());
            EXPECT_EQ(fds.find(ours.string()), std::string::npos) << fds;
            EXPECT_NE(fds.find("/dev/null"), std::string::npos) << "stdin: " << fds;
        }
    }
    // Detached and reaped: no child of ours is left, not even a zombie.
    errno = 0;
    // With WNOHANG a result of 0 would mean a child still running, and a process id one that had
    // ended without being collected. Only -1 with ECHILD means that there are no children.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(OpenerTest, ShellMetacharactersAreJustCharacters) {
    host::DesktopHost h(options(script.string()));
    // Each of the five constructs, two substitutions, a command after a semicolon, a pipe and a
    // redirection, would create its own numbered file if a shell read the address. ${IFS} takes
    // the place of blanks, because an address with a real blank is refused before it reaches the
    // opener.
    const std::string p = dir.string() + "/pwned";
    const std::string url = "http://example.com/?q=$(touch${IFS}" + p + "1)&r=`touch${IFS}" + p +
                            "2`;touch${IFS}" + p + "3|touch${IFS}" + p + "4>" + p + "5'\"\\*";
    h.openUrl(url);
    auto got = waitForCalls(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<std::string>{url});
    for (int i = 1; i <= 5; ++i) {
        EXPECT_FALSE(fs::exists(p + std::to_string(i))) << i;
    }
}

TEST_F(OpenerTest, RefusesWhatIsNotAPlainWebAddress) {
    host::DesktopHost h(options(script.string()));
    // The entries cover other schemes, a missing host, blanks and control characters, and text
    // before the scheme. The one built with a length of 21 keeps a NUL after the 20 characters of
    // the address, where a plain literal would end before it.
    const std::string refused[] = {
        "",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.com/",
        "mailto:a@example.com",
        "-https://example.com/",
        "http:/example.com",
        "http://",
        "https://example.com/a b",
        "https://example.com/\tx",
        "https://example.com/\nhttps://evil.example/",
        "https://example.com/\r",
        std::string("https://example.com/\0x", 21),
        "https://example.com/\x7f",
        " https://example.com/",
    };
    for (const std::string& url : refused) {
        log.clear();
        h.openUrl(url);
        EXPECT_TRUE(logged("openUrl: refused")) << url;
    }
    // Only the address after them reaches the opener.
    h.openUrl("https://example.com/ok");
    // The first wait ends as soon as one record exists, which could come before that of a wrongly
    // accepted address. The pause and the second look give such a record time to show up in the
    // count.
    waitForCalls(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // room for stragglers
    auto got = waitForCalls(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<std::string>{"https://example.com/ok"});
}

TEST_F(OpenerTest, MissingOrBrokenOpenerIsLoggedNotReportedAsOpened) {
    host::UrlOpener missing((dir / "no-such-opener").string());
    EXPECT_FALSE(missing.openWebUrl("https://example.com/"));
    EXPECT_TRUE(logged("not found"));

    // Executable, but nothing the kernel can run: the failure comes back from the child.
    fs::path broken = dir / "broken-opener";
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x7f escape. The length of 15 is that one byte plus the 14 characters after it.
    writeFile(broken, std::string("\x7f"
                                  "ELF not really",
                                  15));
    fs::permissions(broken, fs::perms::owner_all);
    host::UrlOpener bad(broken.string());
    log.clear();
    // The file exists and is executable, so the search for the program succeeds and the failure
    // appears only when it is started. A false result shows that the parent learns of it.
    EXPECT_FALSE(bad.openWebUrl("https://example.com/"));
    EXPECT_TRUE(logged("cannot start"));

    // An empty opener name switches opening off, which has a log message of its own, apart from a
    // program that was not found.
    host::UrlOpener off("");
    log.clear();
    EXPECT_FALSE(off.openWebUrl("https://example.com/"));
    EXPECT_TRUE(logged("not opened"));

    EXPECT_EQ(host::findProgram("sh").empty(), false);
    // An empty string means not found. runInKeyringSession relies on this to decide whether it can
    // run at all.
    EXPECT_EQ(host::findProgram("otogi-no-such-program-here"), "");
}

// ---- share pages ----------------------------------------------------------------------------

TEST(ShareUrl, MessagesArePercentEncodedAsUtf8) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // Encoding works on bytes and not on characters: 桃 is E6 A1 83 in UTF-8 and becomes %E6%A1%83.
    // Letters, digits and the four marks - . _ ~ stay as they are, and a blank becomes %20, not a
    // plus sign. Bytes that are not valid UTF-8, and NUL, are encoded like the rest.
    const Case cases[] = {
        {"桃太郎", "%E6%A1%83%E5%A4%AA%E9%83%8E"},
        {"むかし むかし", "%E3%82%80%E3%81%8B%E3%81%97%20%E3%82%80%E3%81%8B%E3%81%97"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b&c=d+e/f?g#h%i", "a%20b%26c%3Dd%2Be%2Ff%3Fg%23h%25i"},
        {":@!$'()*,;[]", "%3A%40%21%24%27%28%29%2A%2C%3B%5B%5D"},
        {"\n\t\x7f", "%0A%09%7F"},
        {std::string("\xff\0", 2), "%FF%00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::percentEncode(c.text), c.encoded) << c.text;
    }
}

TEST(ShareUrl, EachServiceHasItsSharePageAndItsOwnPageWithoutAMessage) {
    using host::DesktopHost;
    // The hash sign has to become %23. Left as it is, it would start a fragment, and the tag would
    // be lost from the message.
    EXPECT_EQ(DesktopHost::twitterShareUrl("桃太郎 https://otogi.example/ #plumexfolk"),
              "https://twitter.com/intent/tweet?text=%E6%A1%83%E5%A4%AA%E9%83%8E%20https%3A%2F%2F"
              "otogi.example%2F%20%23plumexfolk");
    EXPECT_EQ(DesktopHost::twitterShareUrl(""), "https://twitter.com/");
    EXPECT_EQ(DesktopHost::facebookShareUrl("100% fun & games", "https://otogi.example/"),
              "https://www.facebook.com/sharer/sharer.php?quote=100%25%20fun%20%26%20games"
              "&u=https%3A%2F%2Fotogi.example%2F");
    // Without a link the u parameter is left out altogether and is not sent empty.
    EXPECT_EQ(DesktopHost::facebookShareUrl("hi", ""),
              "https://www.facebook.com/sharer/sharer.php?quote=hi");
    // The message decides: when it is empty the service's own page is opened, even though a link
    // is given.
    EXPECT_EQ(DesktopHost::facebookShareUrl("", "https://otogi.example/"),
              "https://www.facebook.com/");
}

TEST_F(OpenerTest, PostsOpenTheSharePagesInTheBrowser) {
    setSnsLinkURL("https://otogi.example/story?id=1");
    host::DesktopHost h(options(script.string()));
    h.callTwitter("かぐや姫 #plumexfolk");
    h.openFacebookSessionWithMessage("浦島太郎");
    h.closeFacebookSession();
    EXPECT_TRUE(logged("closeFacebookSession"));
    auto got = waitForCalls(2);
    ASSERT_EQ(got.size(), 2u);
    std::vector<std::string> urls = {got[0].at(0), got[1].at(0)};
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls[0], "https://twitter.com/intent/tweet?text=" +
                           host::percentEncode("かぐや姫 #plumexfolk"));
    // The link's own ? and = are encoded too, otherwise they could be read as part of the share
    // page's query.
    EXPECT_EQ(urls[1], "https://www.facebook.com/sharer/sharer.php?quote=" +
                           host::percentEncode("浦島太郎") +
                           "&u=https%3A%2F%2Fotogi.example%2Fstory%3Fid%3D1");
}

// ---- the help pages -----------------------------------------------------------------------

TEST_F(OpenerTest, HelpOpensTheLocalPageForTheLanguageAndKanjiMode) {
    fs::path help = dir / "resources" / "help";
    fs::create_directories(help);
    for (const char* name : {"help_ja.html", "help_jakn.html", "help_en.html"}) {
        writeFile(help / name, "<html></html>");
    }
    struct Case {
        engine::LanguageType language;
        bool kanji;
        const char* page;
    };
    // The kanji setting chooses between the two Japanese pages and has no effect in English.
    const Case cases[] = {
        {engine::LanguageType::English, false, "help_en.html"},
        {engine::LanguageType::English, true, "help_en.html"},
        {engine::LanguageType::Japanese, false, "help_ja.html"},
        {engine::LanguageType::Japanese, true, "help_jakn.html"},
    };
    host::DesktopHost h(options(script.string()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Old records are removed for each case, because waitForCalls(1) would otherwise be
        // satisfied at once by the page opened in the case before.
        fs::remove_all(calls);
        fs::create_directories(calls);
        engine::Application::setCurrentLanguage(c.language);
        engine::Settings::instance().setBool("UDKeyTaleDispJapaneseKanjiTextMode", c.kanji);
        EXPECT_EQ(h.helpPagePath(), (help / c.page).string());
        h.startHelpView();
        auto got = waitForCalls(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], std::vector<std::string>{"file://" + (help / c.page).string()});
    }
    // file:// is for our own pages only.
    log.clear();
    // The page exists and was just opened through startHelpView, yet openUrl refuses it. The help
    // view must therefore not go through the check for web addresses.
    h.openUrl("file://" + (help / "help_en.html").string());
    EXPECT_TRUE(logged("openUrl: refused"));
}

TEST_F(DesktopHostTest, MissingHelpPageIsLogged) {
    // The opener is a program that exists, so the logged complaint comes from the missing page and
    // not from a missing opener.
    host::DesktopHost h(options("/bin/true"));
    h.startHelpView();
    EXPECT_TRUE(logged("no such file"));
}

TEST(HelpPages, EachVariantShipsAndTheKanaPageHasNoKanji) {
    // This reads the pages that ship with the application, not the placeholder files that the test
    // above writes.
    const fs::path help = fs::path(OTOGI_RESOURCE_DIR) / "help";
    for (const char* name : {"help_ja.html", "help_jakn.html", "help_en.html"}) {
        std::string page = readFile(help / name);
        SCOPED_TRACE(name);
        ASSERT_FALSE(page.empty());
        EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
        EXPECT_EQ(page.find("http"), std::string::npos) << "the help works offline";
    }
    // Decode the kana page and look for ideographs (and the marks used only with them).
    std::string page = readFile(help / "help_ja.html");
    for (size_t i = 0; i < page.size();) {
        unsigned char c = page[i];
        uint32_t cp = c;
        // The first byte gives the length of the sequence: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four. The loop counts on valid UTF-8, where a sequence never
        // starts with a continuation byte.
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (len > 1) {
            // The mask removes the length bits of the first byte, and each following byte adds six
            // bits. For E6 A1 83 the mask is 0x0F, which leaves 6; adding 0x21 gives 0x1A1, and
            // adding 0x03 gives U+6843, which is 桃.
            cp = c & (0xFF >> (len + 1));
            for (int k = 1; k < len && i + k < page.size(); ++k) {
                cp = (cp << 6) | (static_cast<unsigned char>(page[i + k]) & 0x3F);
            }
        }
        // Hiragana and katakana lie from U+3040 to U+30FF, between the first two ranges, and so
        // pass.
        bool kanji = (cp >= 0x3005 && cp <= 0x3007) || (cp >= 0x3400 && cp <= 0x4DBF) ||
                     (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                     cp >= 0x20000;
        EXPECT_FALSE(kanji) << "U+" << std::hex << cp << " at byte " << std::dec << i;
        i += len;
    }
}

// ---- the connection check -----------------------------------------------------------------

TEST(ServerAddress, IsReadFromTheBaseUrl) {
    struct Case {
        std::string url;
        std::string host;
        int port;
    };
    // A missing or empty port falls back to the one of the scheme, 80 or 443. User information and
    // the brackets of an IPv6 address are not part of the host, its letter case is kept, and a
    // slash, question mark or hash sign ends it.
    const Case cases[] = {
        {"http://127.0.0.1:8080/", "127.0.0.1", 8080},
        {"https://example.com", "example.com", 443},
        {"HTTP://Example.COM/path?q=1", "Example.COM", 80},
        {"http://user:pw@host.example:81/x", "host.example", 81},
        {"http://[::1]:8081/", "::1", 8081},
        {"https://[2001:db8::1]/", "2001:db8::1", 443},
        {"http://h:/", "h", 80},
        {"http://h?x", "h", 80},
        {"http://h#x", "h", 80},
    };
    for (const Case& c : cases) {
        auto a = host::parseServerAddress(c.url);
        ASSERT_TRUE(a) << c.url;
        EXPECT_EQ(a->host, c.host) << c.url;
        EXPECT_EQ(a->port, c.port) << c.url;
    }
}

// A listening socket on a loopback address, with the port the system chose.
struct Listener {
    // On failure the port stays 0, and that is what callers test. A machine without IPv6 ends up
    // there as well.
    explicit Listener(int family) {
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return;
        }
        sockaddr_storage ss{};
        socklen_t len;
        if (family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            // The port field is left at zero, which asks the system for a free port. getsockname
            // then tells which one it chose.
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
            close();
            return;
        }
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    }
    ~Listener() { close(); }
    // Setting fd to -1 makes a second call harmless, so a test may close the socket early and the
    // destructor still run. Without it the destructor could close a descriptor that had been given
    // to something else since.
    void close() {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = -1;
    }
    int fd = -1;
    int port = 0;
};

TEST_F(DesktopHostTest, ServerIsReachableWhenItsPortAcceptsConnections) {
    // Nothing here accepts a connection. The kernel completes the handshake for a listening socket
    // and queues the connection, and that is enough for the check to succeed.
    Listener v4(AF_INET);
    ASSERT_GT(v4.port, 0);
    host::DesktopHost h(options());
    setServerBaseURL("http://127.0.0.1:" + std::to_string(v4.port) + "/otogi/");
    EXPECT_TRUE(h.isCommValid());
    EXPECT_TRUE(logged("reachable"));
    // A name is looked up; whichever of its addresses listens will do.
    setServerBaseURL("http://localhost:" + std::to_string(v4.port) + "/");
    EXPECT_TRUE(h.isCommValid());

    Listener v6(AF_INET6);
    // Where no IPv6 loopback could be bound this part is passed over without a failure.
    if (v6.port > 0) {
        setServerBaseURL("http://[::1]:" + std::to_string(v6.port) + "/");
        EXPECT_TRUE(h.isCommValid());
    }
}

TEST_F(DesktopHostTest, ServerIsNotReachableOnAClosedPort) {
    Listener gone(AF_INET);
    ASSERT_GT(gone.port, 0);
    int port = gone.port;
    // The port was free for binding a moment ago and has no listener now, so a connection to it is
    // refused. A fixed number might be in use on some machine.
    gone.close();
    host::DesktopHost h(options());
    setServerBaseURL("http://127.0.0.1:" + std::to_string(port) + "/");
    log.clear();
    EXPECT_FALSE(h.isCommValid());
    EXPECT_TRUE(logged("not reachable"));
}

TEST_F(DesktopHostTest, ServerAddressThatCannotBeReadIsNotReachable) {
    host::DesktopHost h(options());
    // The list covers a missing or foreign scheme, an empty host, ports outside 1 to 65535 or with
    // a letter, broken brackets, a blank in the host, and user information with no host after it.
    // Ports 0 and 65536 are the first values beyond each end.
    const std::string bad[] = {"",
                               "127.0.0.1:8080",
                               "not a url",
                               "ftp://127.0.0.1/",
                               "http://",
                               "http:///path",
                               "http://:8080/",
                               "http://host:0/",
                               "http://host:65536/",
                               "http://host:80a/",
                               "http://[::1/",
                               "http://[]/",
                               "http://[::1]x/",
                               "http://ho st/",
                               "http://user@/"};
    for (const std::string& url : bad) {
        setServerBaseURL(url);
        EXPECT_FALSE(host::parseServerAddress(url)) << url;
        EXPECT_FALSE(h.isCommValid()) << url;
    }
}

// ---- the password -------------------------------------------------------------------------

// Sets (or unsets, for nullptr) an environment variable for one test.
class ScopedEnv {
public:
    // The old value is copied, because a later setenv may invalidate the pointer that getenv
    // returned. The name is kept as a pointer and must outlive the object, as a literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // An absent old value means that the variable was not set, which differs from set but empty,
    // so it is removed again and not set to an empty string.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Looks for the secret's bytes in the whole content of the regular files below root. A hit does
// not end the walk, so a failing test names all the files concerned.
void expectNoFileHolds(const fs::path& root, const std::string& secret) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(readFile(entry.path()).find(secret), std::string::npos) << entry.path();
        }
    }
}

TEST_F(DesktopHostTest, PasswordIsKeptInMemoryOnlyWithoutADbusSession) {
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    const std::string secret = "s3cret-パスワード";
    {
        host::DesktopHost h(options());
        h.uuid(); // something of ours is in the writable directory
        EXPECT_EQ(h.loadPassword("alice"), std::nullopt);
        EXPECT_TRUE(h.storePassword("alice", secret));
        EXPECT_TRUE(h.storePassword("bob", "other"));
        EXPECT_EQ(h.loadPassword("alice"), secret);
        // A second store for the same account replaces the first password, and erasing one account
        // leaves the other untouched.
        EXPECT_TRUE(h.storePassword("alice", secret + "2"));
        EXPECT_EQ(h.loadPassword("alice"), secret + "2");
        h.erasePassword("alice");
        EXPECT_EQ(h.loadPassword("alice"), std::nullopt);
        EXPECT_EQ(h.loadPassword("bob"), "other");
        // Written out now so that the search through the files below also covers whatever the
        // settings hold.
        engine::Settings::instance().flush();
        // Several stores, loads and an erase have gone before, yet the notice appears once per
        // host.
        EXPECT_EQ(loggedCount("kept in memory for this run only"), 1u);
    }
    // Nothing survives the run.
    host::DesktopHost later(options());
    EXPECT_EQ(later.loadPassword("bob"), std::nullopt);

    expectNoFileHolds(dir, secret);
    for (const std::string& line : log) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
        EXPECT_EQ(line.find("other"), std::string::npos) << line;
    }
}

TEST_F(DesktopHostTest, PasswordFallsBackToMemoryWhenTheBusCannotBeReached) {
    // The temporary string lives until the end of this declaration, and setenv has copied the
    // value by then.
    ScopedEnv deadBus("DBUS_SESSION_BUS_ADDRESS",
                      ("unix:path=" + (dir / "no-bus-here").string()).c_str());
    // The bus is not there, or libsecret itself is not (the bus is then never tried).
    for (const bool withoutLibsecret : {false, true}) {
        SCOPED_TRACE(withoutLibsecret ? "no libsecret" : "no bus");
        // Declared inside the loop and before the host, so it affects its own round only and is
        // still in place when the host is destroyed.
        std::optional<otogi::test::MissingLibrary> missing;
        if (withoutLibsecret) {
            missing.emplace(host::secretLibrary());
        }
        log.clear();
        host::DesktopHost h(options());
        EXPECT_TRUE(h.storePassword("carol", "hunter2-carol"));
        EXPECT_EQ(h.loadPassword("carol"), "hunter2-carol");
        h.erasePassword("carol");
        EXPECT_EQ(h.loadPassword("carol"), std::nullopt);
        EXPECT_EQ(loggedCount("kept in memory for this run only"), 1u);
        // The log must tell the two causes apart: the libsecret message belongs to the second
        // round and must not appear in the first.
        EXPECT_EQ(loggedCount("no Secret Service (libsecret cannot be loaded)"),
                  withoutLibsecret ? 1u : 0u);
        expectNoFileHolds(dir, "hunter2-carol");
    }
}

// The keyring itself, where this machine has one to start: a test runs itself again in a
// private D-Bus session with a fresh, unlocked gnome-keyring (nothing of the user's own
// session is touched). Inside, OTOGI_TEST_KEYRING_PID names the daemon.
bool insideKeyringSession() {
    // Both runs enter the same test body. This variable is what separates the outer run, which
    // starts the session, from the inner one.
    return std::getenv("OTOGI_TEST_KEYRING_PID") != nullptr;
}

// Inside the session: waits until the daemon answers.
bool keyringReady() {
    // The daemon is started in the background, so it may not be on the bus yet when the test
    // begins. Each try uses a new store, and after 50 tries with 100 ms between them the wait is
    // given up.
    for (int i = 0; i < 50; ++i) {
        if (host::CredentialStore().usesKeyring()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Outside: runs the test named filter in a new session; its files stay under a fresh HOME,
// which afterwards must not hold secret in the clear.
void runInKeyringSession(const std::string& filter, const std::string& secret) {
    // GTEST_SKIP, like the ASSERT macros, returns from this function only. The callers therefore
    // have to return right after the call, or they would go on with the inner part outside a
    // session.
    if (host::findProgram("dbus-run-session").empty() ||
        host::findProgram("gnome-keyring-daemon").empty()) {
        GTEST_SKIP() << "no dbus-run-session or gnome-keyring-daemon here";
    }
    std::string pattern = (fs::temp_directory_path() / "otogi-keyring-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path home = pattern;
    fs::create_directories(home / "run");
    // The XDG rules require that the runtime directory be accessible to its owner alone.
    fs::permissions(home / "run", fs::perms::owner_all);
    std::error_code ec;
    // The link names the running test program, so that the child can start the same binary with a
    // filter.
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec);

    // Everything the child needs is made before forking (the test may have threads).
    std::vector<std::string> env = {"HOME=" + home.string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "XDG_RUNTIME_DIR=" + (home / "run").string()};
    // The names set above are left out so that none occurs twice. The user's bus address is
    // dropped so that the child cannot reach that session, and the marker variable is set by the
    // script alone.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name != "XDG_DATA_HOME" && name != "XDG_RUNTIME_DIR" &&
            name != "DBUS_SESSION_BUS_ADDRESS" && name != "OTOGI_TEST_KEYRING_PID") {
            env.push_back(entry);
        }
    }
    // These pointers lead into the strings of env, so env must not change from here until execve
    // has used them.
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string runner = host::findProgram("dbus-run-session");
    // The daemon is always let go and ended, even when the test stopped it.
    std::string script =
        "printf unlock | gnome-keyring-daemon --unlock --components=secrets --foreground "
        ">/dev/null 2>&1 & OTOGI_TEST_KEYRING_PID=$!; export OTOGI_TEST_KEYRING_PID; "
        "\"$0\" --gtest_filter=\"$1\"; rc=$?; kill -CONT $OTOGI_TEST_KEYRING_PID; "
        "kill $OTOGI_TEST_KEYRING_PID; wait; exit $rc";
    // After -c and the script, sh takes self as $0 and filter as $1, so neither has to be quoted
    // into the script. The script saves the test's exit code before it ends the daemon and returns
    // it last. The continue signal comes before the ordinary kill, since a stopped process would
    // not act on that one.
    std::vector<std::string> args = {"dbus-run-session", "--", "sh", "-c", script, self, filter};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // execve returns only when it fails. _exit then leaves at once, without running the exit
    // handlers or flushing the buffers that were copied from the parent, and 127 makes the
    // parent's status check fail.
    if (pid == 0) {
        ::execve(runner.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A failure in the inner run arrives here as a non-zero exit status; its details are in the
    // child's own output.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // Searched after the session has ended, when the keyring's files have been written, and before
    // the directory is deleted.
    expectNoFileHolds(home, secret);
    fs::remove_all(home, ec);
}

TEST(Keyring, PasswordRoundTripsThroughTheSecretService) {
    const std::string secret = "keyring-pw-かぎ";
    if (!insideKeyringSession()) {
        runInKeyringSession("Keyring.PasswordRoundTripsThroughTheSecretService", secret);
        return;
    }
    engine::setLogToStderr(false);
    ASSERT_TRUE(keyringReady());
    // Each call uses a store object of its own that is gone afterwards, so a password can reach
    // the next call only through the keyring and not through memory.
    EXPECT_TRUE(host::CredentialStore().store("dana", secret));
    EXPECT_TRUE(host::CredentialStore().store("erin", "erins"));
    // Another store object (as in a later run) finds it in the keyring.
    EXPECT_EQ(host::CredentialStore().load("dana"), secret);
    host::CredentialStore().erase("dana");
    EXPECT_EQ(host::CredentialStore().load("dana"), std::nullopt);
    EXPECT_EQ(host::CredentialStore().load("erin"), "erins");
    engine::setLogToStderr(true);
}

TEST(Keyring, ServiceThatStopsAnsweringIsGivenUpAndTheRunGoesOn) {
    const std::string secret = "stalled-pw";
    if (!insideKeyringSession()) {
        runInKeyringSession("Keyring.ServiceThatStopsAnsweringIsGivenUpAndTheRunGoesOn", secret);
        return;
    }
    engine::setLogToStderr(false);
    std::vector<std::string> log;
    int observer = engine::addLogObserver([&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(keyringReady());
    const pid_t daemon = static_cast<pid_t>(std::atoi(std::getenv("OTOGI_TEST_KEYRING_PID")));
    // A stopped process keeps its place on the bus but answers nothing, so the store has to run
    // into its time limit. Killing the daemon would test a lost connection instead.
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    {
        // The limits are passed in so that the waits on the stopped daemon end soon. The object is
        // gone before the daemon continues, so the last load cannot be answered from its memory.
        host::CredentialStore store(host::CredentialStore::Timeouts{300, 300});
        // The result speaks of the keyring and not of memory: it is false although the next load
        // finds the password. Without any bus, as in the tests above, keeping it in memory counts
        // as success.
        EXPECT_FALSE(store.store("frank", secret)) << "a store that never happened";
        EXPECT_EQ(store.load("frank"), secret) << "kept in memory for the run";
        store.erase("frank");
        EXPECT_EQ(store.load("frank"), std::nullopt);
    }
    ::kill(daemon, SIGCONT);
    // The service answers again; what reached it late was erased after it.
    EXPECT_EQ(host::CredentialStore().load("frank"), std::nullopt);
    // The reason must name the time limit, so that a slow service can be told from one that
    // refused.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.find("did not store the password (no answer in time)") != std::string::npos;
    }));
    for (const std::string& line : log) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    engine::removeLogObserver(observer);
    engine::setLogToStderr(true);
}

// ---- the screen saver ---------------------------------------------------------------------

TEST_F(DesktopHostTest, SleepFlagIsHarmlessHeadlessAndDrivesTheScreenSaver) {
    host::DesktopHost h(options());
    // The first two calls need a process without SDL video, so an earlier test that left it
    // initialised would make this one fail.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    h.setAppSleep(false);
    h.setAppSleep(true);

    // The dummy driver needs no display, so the real SDL flag can be checked on a machine without
    // a screen.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        GTEST_SKIP() << "no dummy video driver: " << SDL_GetError();
    }
    // False means that the application must stay awake, so the screen saver goes off, and true
    // lets it come back. Going round once more shows that the call switches and is not used up
    // after one change.
    h.setAppSleep(false);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    h.setAppSleep(true);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    h.setAppSleep(false);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    // Balances the initialisation above, so that the check for uninitialised video holds again if
    // the test is repeated.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---- the sound class ----------------------------------------------------------------------

// One second of silence, 8 kHz mono 16-bit.
void writeWav(const fs::path& path) {
    const uint32_t rate = 8000, samples = 8000, dataBytes = samples * 2;
    std::string w;
    // Bytes are written from the lowest upwards, as WAV requires, whatever the byte order of the
    // machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            w += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        w += static_cast<char>(v & 0xFF);
        w += static_cast<char>(v >> 8);
    };
    w += "RIFF";
    // The RIFF size leaves out its own eight-byte header: 4 for WAVE, 24 for the format chunk and
    // 8 for the data header make 36. With 8000 samples of 2 bytes the value is 16036.
    u32(36 + dataBytes);
    w += "WAVEfmt ";
    // The 16 bytes of the format chunk follow: PCM, one channel, the sample rate, 16000 bytes per
    // second, 2 bytes per frame and 16 bits per sample. Changing the rate or the width means
    // changing the values derived from it too.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    w += "data";
    u32(dataBytes);
    w.append(dataBytes, '\0');
    writeFile(path, w);
}

TEST_F(DesktopHostTest, SoundCallsReachTheEnginesPlayer) {
    // The host is not handed this player; its calls have to find it through the engine. The
    // backend is therefore made first and outlives the host.
    engine::HeadlessBackend backend;
    engine::SimulatedSoundPlayer& sound = backend.sound();
    fs::path voice = dir / "voice.wav";
    writeWav(voice);
    host::DesktopHost h(options());

    h.preloadVoice(voice.string());
    h.playVoice(voice.string(), true);
    EXPECT_TRUE(h.isVoicePlaying());
    h.pauseVoice();
    h.resumeVoice();
    h.setVoiceVolume(0.25f);
    h.setLoopTime(2.5);
    h.setBackgroundMusicCurrentTime(1.5);
    h.stopVoice();
    EXPECT_FALSE(h.isVoicePlaying());

    struct Expected {
        const char* op;
        double value;
    };
    // Names, order and values must all match. Calls without a number are recorded with 0, and the
    // 1 of playVoice is the true passed to it. The isVoicePlaying queries made in between leave no
    // record, or the count below would differ.
    const Expected expected[] = {{"preloadVoice", 0},
                                 {"playVoice", 1},
                                 {"pauseVoice", 0},
                                 {"resumeVoice", 0},
                                 {"setVoiceVolume", 0.25},
                                 {"setLoopTime", 2.5},
                                 {"setBackgroundMusicCurrentTime", 1.5},
                                 {"stopVoice", 0}};
    const auto& calls = sound.calls();
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].op, expected[i].op) << i;
        EXPECT_DOUBLE_EQ(calls[i].value, expected[i].value) << calls[i].op;
    }
    EXPECT_EQ(calls[0].file, voice.string());
    EXPECT_EQ(calls[1].file, voice.string());
    EXPECT_FLOAT_EQ(sound.voiceVolume(), 0.25f);

    // The effect is started on the player itself, so the host must ask the same player to know its
    // number. The number after it was never handed out and must count as not playing.
    unsigned effect = sound.playEffect(voice.string());
    ASSERT_NE(effect, 0u);
    EXPECT_TRUE(h.isEffectPlaying(effect));
    EXPECT_FALSE(h.isEffectPlaying(effect + 1));
}

// ---- the bridge ---------------------------------------------------------------------------

TEST_F(DesktopHostTest, HostTakesItselfOutOfTheBridgeWhenDestroyed) {
    {
        // The block ends the host's life while it is still installed. The bridge holds a plain
        // pointer, which would lead to a destroyed object if the destructor did not clear it.
        host::DesktopHost h(options());
        platform::installHost(&h);
        EXPECT_EQ(platform::installedHost(), &h);
    }
    EXPECT_EQ(platform::installedHost(), nullptr);
}

} // namespace
