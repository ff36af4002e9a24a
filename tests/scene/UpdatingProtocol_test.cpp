// The catalogue update protocol, tested as data: every file in tests/scene/protocol/ is one
// case. The test starts a loopback HTTP server that answers with the case's reply and
// records what the client asked for, runs a real UpdatingScene against it on the headless
// director until the scene opens its next scene or shows its error message, and then
// compares the request, the database and the settings with the case.
//
// Case file format (UTF-8 text, lines end in a line feed):
//
//   Lines before the first section header are a free description of the case.
//   A section starts with a header line "# NAME"; every line starting with "# " is a
//   header, and an unknown NAME fails the case (so a typo never skips a check). Blank
//   lines at the end of a section are dropped. Sections, in any order:
//
//   # device id        one line: the device id the fake host reports (default: the fake
//                      host's own).
//   # settings before  one setting a line, applied and flushed before the scene starts:
//                        KEY=VALUE        a string value (VALUE may be empty)
//                        bool KEY=true    a bool value (true or false)
//                        -KEY             the key removed
//   # database before  SQL run before the scene starts, one statement a line.
//   # reply            an HTTP status line ("HTTP/1.1 200 OK"), then the body verbatim: every
//                      line up to the section's end, each with its line feed (a carriage
//                      return stays data). A status line ending in "(cut short)" declares
//                      the body's whole length but sends only its first half and closes
//                      the connection, as a lost connection does. More than one reply section: the n-th request is
//                      answered with the n-th reply (the last one repeats). At least one.
//   # request          one line: the path and query the client must send for the request of
//                      the same number, byte for byte as it reaches the server. The server
//                      base URL is "http://127.0.0.1:PORT/" (the form the build's setting
//                      has), so paths start with "//server/". The requests sent must be
//                      exactly the ones listed.
//   # outcome          "next scene" (the update went through and the scene asked for the
//                      title scene) or "error message" (the scene shows "UPDATE_FAILED" and
//                      waits). Whenever the error shows while replies are left, the test
//                      presses OK; the outcome is where the run finally stops.
//   # rows             the first line an SQL query, then the rows it must give, in order,
//                      columns joined by "|" (NULL as "NULL"); no row lines for no rows.
//                      Any number of these sections.
//   # settings after   the settings expected afterwards, read back from the settings file
//                      (so an unflushed change does not count), one a line as in
//                      "# settings before"; "-KEY" means the key is not set.
//
// A failing check names the case file, the line of its section and the section.

#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "DatabaseFixture.h"
#include "LoopbackFileServer.h"
#include "engine/Director.h"
#include "engine/HttpClient.h"
#include "engine/Label.h"
#include "engine/Settings.h"
#include "general/LocalizedString.h"
#include "platform/ServerDomain.h"
#include "scene/UpdatingScene.h"

namespace {

using scene::UpdatingScene;

std::filesystem::path caseDirectory() {
    // The data directory of this area is scene/data; the cases live next to it.
    return std::filesystem::path(OTOGI_TEST_DATA_DIR).parent_path() / "protocol";
}

// ---- the case file ---------------------------------------------------------------------------

struct Section {
    std::string name;
    int line = 0; // of the header, 1-based
    std::vector<std::string> lines;
};

struct Reply {
    int status = 0;
    std::string body;
    bool cutShort = false; // half the declared body, then the connection closes
};

struct CaseFile {
    std::string fileName;
    std::vector<Section> sections;
    std::string error; // why the file could not be read as a case

    std::string where(const Section& s) const {
        return fileName + ":" + std::to_string(s.line) + ": section \"# " + s.name + "\"";
    }
    std::vector<const Section*> all(const std::string& name) const {
        std::vector<const Section*> found;
        for (const auto& s : sections) {
            if (s.name == name) {
                found.push_back(&s);
            }
        }
        return found;
    }
};

const char* const kSectionNames[] = {"device id", "settings before", "database before",
                                     "reply",     "request",         "outcome",
                                     "rows",      "settings after"};

CaseFile readCase(const std::filesystem::path& path) {
    CaseFile c;
    c.fileName = "protocol/" + path.filename().string();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        c.error = c.fileName + ": cannot be read";
        return c;
    }
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("# ", 0) == 0) {
            Section s;
            s.name = line.substr(2);
            s.line = static_cast<int>(i) + 1;
            if (std::find(std::begin(kSectionNames), std::end(kSectionNames), s.name) ==
                std::end(kSectionNames)) {
                c.error = c.fileName + ":" + std::to_string(s.line) + ": unknown section \"" +
                          line + "\"";
                return c;
            }
            c.sections.push_back(std::move(s));
        } else if (!c.sections.empty()) {
            c.sections.back().lines.push_back(line);
        }
    }
    for (auto& s : c.sections) {
        while (!s.lines.empty() && s.lines.back().empty()) {
            s.lines.pop_back();
        }
    }
    return c;
}

// "HTTP/1.1 200 OK" then the body; false when the status line is not one.
bool parseReply(const Section& s, Reply& reply) {
    if (s.lines.empty() || s.lines[0].rfind("HTTP/", 0) != 0) {
        return false;
    }
    std::istringstream statusLine(s.lines[0]);
    std::string version;
    if (!(statusLine >> version >> reply.status) || reply.status < 100 || reply.status > 999) {
        return false;
    }
    const std::string kCut = "(cut short)";
    reply.cutShort = s.lines[0].size() >= kCut.size() &&
                     s.lines[0].compare(s.lines[0].size() - kCut.size(), kCut.size(), kCut) == 0;
    reply.body.clear();
    for (size_t i = 1; i < s.lines.size(); ++i) {
        reply.body += s.lines[i] + "\n";
    }
    return true;
}

// One setting line of "# settings before" / "# settings after".
struct SettingLine {
    enum class Type { String, Bool, Absent } type = Type::String;
    std::string key;
    std::string value;
};

bool parseSetting(const std::string& line, SettingLine& out) {
    if (line.rfind("-", 0) == 0) {
        out.type = SettingLine::Type::Absent;
        out.key = line.substr(1);
        return !out.key.empty();
    }
    std::string rest = line;
    out.type = SettingLine::Type::String;
    if (rest.rfind("bool ", 0) == 0) {
        out.type = SettingLine::Type::Bool;
        rest = rest.substr(5);
    }
    const size_t eq = rest.find('=');
    if (eq == std::string::npos || eq == 0) {
        return false;
    }
    out.key = rest.substr(0, eq);
    out.value = rest.substr(eq + 1);
    return out.type != SettingLine::Type::Bool || out.value == "true" || out.value == "false";
}

// Reads through a connection of its own, so the rows are those on disk.
std::vector<std::string> queryRows(const std::string& sql, bool& valid) {
    std::vector<std::string> out;
    valid = false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database::Database::databasePath().c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        const int columns = sqlite3_column_count(statement);
        int rc = 0;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < columns; ++column) {
                const unsigned char* text = sqlite3_column_text(statement, column);
                row += column ? "|" : "";
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            out.push_back(row);
        }
        valid = rc == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += "  " + l + "\n";
    }
    return out.empty() ? "  (none)\n" : out;
}

// ---- the server ------------------------------------------------------------------------------

// A cpp-httplib server on 127.0.0.1 that answers the n-th GET with the n-th reply (the last
// one repeats) and records each request target exactly as it arrived (not decoded).
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<Reply> replies) : replies_(std::move(replies)) {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            targets_.push_back(req.target);
            const Reply& reply = replies_[std::min(targets_.size(), replies_.size()) - 1];
            res.status = reply.status;
            if (reply.cutShort) {
                const std::string body = reply.body;
                res.set_content_provider(body.size(), "text/plain; charset=utf-8",
                                         [body](size_t, size_t, httplib::DataSink& sink) {
                                             sink.write(body.data(), body.size() / 2);
                                             return false; // the connection is dropped
                                         });
                return;
            }
            res.set_content(reply.body, "text/plain; charset=utf-8");
        });
        // One request per connection, so stopping never waits for an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ScriptedServer() {
        server_.stop();
        thread_.join();
    }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::vector<std::string> targets() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return targets_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Reply> replies_;
    std::vector<std::string> targets_;
};

// ---- the test ----------------------------------------------------------------------------------

std::vector<std::string> caseFileNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(caseDirectory(), ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".txt") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class UpdatingProtocolTest : public otogi::test::DatabaseFixture,
                             public ::testing::WithParamInterface<std::string> {
protected:
    void TearDown() override {
        UpdatingScene::setNextSceneFactory(nullptr);
        UpdatingScene::setResourceUpdateStarter(nullptr);
        engine::HttpClient::instance().shutdown();
        DatabaseFixture::TearDown();
        // The parameter's "/" made the data directory two levels deep: remove the levels
        // left empty (a directory another test still uses is not empty and stays).
        const std::filesystem::path top = ::testing::TempDir();
        std::error_code ec;
        for (std::filesystem::path p = std::filesystem::path(dataDir).parent_path();
             p.string().size() > top.string().size() && std::filesystem::remove(p, ec);
             p = p.parent_path()) {
        }
    }

    void applySettings(const CaseFile& c, const Section& s) {
        engine::Settings& settings = engine::Settings::instance();
        for (const auto& line : s.lines) {
            SettingLine setting;
            if (!parseSetting(line, setting)) {
                ADD_FAILURE() << c.where(s) << ": not a setting: \"" << line << "\"";
                continue;
            }
            switch (setting.type) {
            case SettingLine::Type::String:
                settings.setString(setting.key, setting.value);
                break;
            case SettingLine::Type::Bool:
                settings.setBool(setting.key, setting.value == "true");
                break;
            case SettingLine::Type::Absent:
                settings.remove(setting.key);
                break;
            }
        }
        ASSERT_TRUE(settings.flush()) << c.where(s);
    }

    void checkSettings(const CaseFile& c, const Section& s) {
        engine::Settings& settings = engine::Settings::instance();
        for (const auto& line : s.lines) {
            SettingLine setting;
            if (!parseSetting(line, setting)) {
                ADD_FAILURE() << c.where(s) << ": not a setting: \"" << line << "\"";
                continue;
            }
            switch (setting.type) {
            case SettingLine::Type::String:
                EXPECT_TRUE(settings.hasKey(setting.key))
                    << c.where(s) << ": " << setting.key << " is not set";
                EXPECT_EQ(settings.getString(setting.key, "(not a string)"), setting.value)
                    << c.where(s) << ": " << setting.key;
                break;
            case SettingLine::Type::Bool:
                EXPECT_EQ(settings.getBool(setting.key, false), setting.value == "true")
                    << c.where(s) << ": " << setting.key;
                break;
            case SettingLine::Type::Absent:
                EXPECT_FALSE(settings.hasKey(setting.key))
                    << c.where(s) << ": " << setting.key << " is set to \""
                    << settings.getString(setting.key) << "\"";
                break;
            }
        }
    }

    void checkRows(const CaseFile& c, const Section& s) {
        if (s.lines.empty()) {
            ADD_FAILURE() << c.where(s) << ": no query";
            return;
        }
        bool valid = false;
        const std::vector<std::string> got = queryRows(s.lines[0], valid);
        EXPECT_TRUE(valid) << c.where(s) << ": the query failed: " << s.lines[0];
        const std::vector<std::string> expected(s.lines.begin() + 1, s.lines.end());
        EXPECT_EQ(got, expected) << c.where(s) << ": " << s.lines[0] << "\nexpected rows:\n"
                                 << joinLines(expected) << "actual rows:\n"
                                 << joinLines(got);
    }
};

TEST_P(UpdatingProtocolTest, Case) {
    const CaseFile c = readCase(caseDirectory() / GetParam());
    ASSERT_TRUE(c.error.empty()) << c.error;
    SCOPED_TRACE(c.fileName);

    // The script: replies, requests and the outcome.
    std::vector<Reply> replies;
    for (const Section* s : c.all("reply")) {
        Reply reply;
        ASSERT_TRUE(parseReply(*s, reply)) << c.where(*s) << ": no HTTP status line";
        replies.push_back(reply);
    }
    ASSERT_FALSE(replies.empty()) << c.fileName << ": no \"# reply\" section";
    std::vector<std::string> expectedRequests;
    for (const Section* s : c.all("request")) {
        ASSERT_EQ(s->lines.size(), 1u) << c.where(*s) << ": one path and query a section";
        expectedRequests.push_back(s->lines[0]);
    }
    const std::vector<const Section*> outcomes = c.all("outcome");
    ASSERT_EQ(outcomes.size(), 1u) << c.fileName << ": one \"# outcome\" section";
    const Section& outcome = *outcomes[0];
    ASSERT_EQ(outcome.lines.size(), 1u) << c.where(outcome);
    const bool expectNextScene = outcome.lines[0] == "next scene";
    ASSERT_TRUE(expectNextScene || outcome.lines[0] == "error message")
        << c.where(outcome) << ": \"next scene\" or \"error message\", not \"" << outcome.lines[0]
        << "\"";

    // The state before.
    for (const Section* s : c.all("device id")) {
        ASSERT_EQ(s->lines.size(), 1u) << c.where(*s);
        host.uuidValue = s->lines[0];
    }
    for (const Section* s : c.all("settings before")) {
        applySettings(c, *s);
    }
    for (const Section* s : c.all("database before")) {
        for (const auto& sql : s->lines) {
            ASSERT_TRUE(database::execute(sql)) << c.where(*s) << ": " << sql;
        }
    }

    ScriptedServer server(replies);
    setServerBaseURL(server.baseURL());
    int opened = 0;
    UpdatingScene::setNextSceneFactory([&](UpdatingScene::SCENE next, int, int) {
        EXPECT_EQ(next, UpdatingScene::SCENE_TITLE) << c.fileName;
        ++opened;
        return engine::Scene::create();
    });
    // No downloads: the resource stage reports success at once, and is counted.
    int resourceStarts = 0;
    UpdatingScene::setResourceUpdateStarter([&](UpdatingScene&, std::function<void(bool)> done) {
        ++resourceStarts;
        done(true);
    });

    engine::Ptr<engine::Scene> running = UpdatingScene::scene(UpdatingScene::SCENE_TITLE, 0, 0);
    ASSERT_TRUE(running);
    engine::Director::instance().replaceScene(running);
    ASSERT_FALSE(running->getChildren().empty());
    engine::Ptr<UpdatingScene> layer(dynamic_cast<UpdatingScene*>(running->getChildren()[0].get()));
    ASSERT_TRUE(layer);
    ASSERT_TRUE(layer->errorMessageLayer());

    auto messageText = [&]() -> std::string {
        auto* label = dynamic_cast<engine::Label*>(
            layer->errorMessageLayer()->getChildByTag(layer::ErrorMessageLayer::kTagLabel));
        return label ? label->getString() : "(no label)";
    };
    auto stopped = [&] { return opened > 0 || layer->errorMessageLayer()->isShowing(); };
    ASSERT_TRUE(otogi::test::stepUntil(stopped))
        << c.where(outcome) << ": the scene neither opened its next scene nor showed its error";
    // The error waits for OK; OK sends the request again.
    while (layer->errorMessageLayer()->isShowing() && server.targets().size() < replies.size()) {
        EXPECT_FALSE(layer->isTouchEnabled()) << c.fileName << ": the scene kept the focus";
        EXPECT_EQ(messageText(), general::localizedString("UPDATE_FAILED")) << c.fileName;
        layer->errorMessageLayerCallbackOk(0);
        EXPECT_TRUE(layer->isTouchEnabled()) << c.fileName << ": OK did not give the focus back";
        EXPECT_FLOAT_EQ(layer->progressPercentage(), 0) << c.fileName;
        ASSERT_TRUE(otogi::test::stepUntil(stopped))
            << c.where(outcome) << ": no end after OK on the error message";
    }

    if (expectNextScene) {
        EXPECT_EQ(opened, 1) << c.where(outcome);
        EXPECT_EQ(resourceStarts, 1) << c.where(outcome) << ": resource downloads started";
        EXPECT_FALSE(layer->errorMessageLayer()->isShowing())
            << c.where(outcome) << ": the error message is showing";
    } else {
        EXPECT_EQ(opened, 0) << c.where(outcome) << ": the next scene was opened";
        EXPECT_EQ(resourceStarts, 0) << c.where(outcome) << ": resource downloads started";
        EXPECT_TRUE(layer->errorMessageLayer()->isShowing())
            << c.where(outcome) << ": no error message";
        EXPECT_EQ(layer->errorMessageLayer()->kind(), 0) << c.where(outcome);
        EXPECT_FALSE(layer->isTouchEnabled()) << c.where(outcome) << ": the scene has the focus";
        EXPECT_NE(general::localizedString("UPDATE_FAILED"), "UPDATE_FAILED")
            << c.where(outcome) << ": the strings file has no UPDATE_FAILED";
        EXPECT_EQ(messageText(), general::localizedString("UPDATE_FAILED")) << c.where(outcome);
    }

    // The requests, as they reached the server.
    const std::vector<std::string> targets = server.targets();
    const std::vector<const Section*> requestSections = c.all("request");
    for (size_t i = 0; i < std::max(targets.size(), requestSections.size()); ++i) {
        if (i >= requestSections.size()) {
            ADD_FAILURE() << c.fileName << ": an unexpected request " << i + 1 << ": "
                          << targets[i];
        } else if (i >= targets.size()) {
            ADD_FAILURE() << c.where(*requestSections[i]) << ": request " << i + 1
                          << " was never sent";
        } else {
            EXPECT_EQ(targets[i], expectedRequests[i])
                << c.where(*requestSections[i]) << ": request " << i + 1;
        }
    }

    for (const Section* s : c.all("rows")) {
        checkRows(c, *s);
    }
    // Read the settings back from their file: what is not flushed is not kept.
    engine::Settings& settings = engine::Settings::instance();
    ASSERT_TRUE(settings.open(settings.filePath()));
    for (const Section* s : c.all("settings after")) {
        checkSettings(c, *s);
    }
}

std::string caseTestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(File, UpdatingProtocolTest, ::testing::ValuesIn(caseFileNames()),
                         caseTestName);

} // namespace
