// Protocol tests as data: every file in cases/ is one conversation with a fresh server -
// the requests a device sends, the exact replies the server must give and what its store
// must hold afterwards. The format is explained in cases/README.md.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "PostgresCluster.h"
#include "ServerTestSupport.h"
#include "server/Sql.h"

namespace {

using namespace servertest;

fs::path casesDir() {
    return testData().parent_path() / "cases";
}

// A missing cases folder gives an empty list instead of an exception, because the iterator reports
// into ec. The names are sorted since a directory is read in no fixed order, and the list becomes
// the test parameters of both suites below.
std::vector<std::string> caseFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(casesDir(), ec)) {
        if (entry.path().extension() == ".case") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> splitWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) {
        words.push_back(w);
    }
    return words;
}

// Values captured from replies ({name:type}) and used again ({name}).
class Bindings {
public:
    // Replaces each {name} by its value; false when a name is not bound.
    bool substitute(const std::string& text, std::string& out, std::string& why) const {
        out.clear();
        size_t i = 0;
        while (i < text.size()) {
            // With m bound to 12, "/a?id={m}&x" takes two passes: the first appends "/a?id=" and
            // "12" and moves i past the brace, the second finds no further brace and appends "&x".
            size_t open = text.find('{', i);
            if (open == std::string::npos) {
                out += text.substr(i);
                break;
            }
            size_t close = text.find('}', open);
            // A brace that is not closed is no placeholder; the rest of the text is copied as it
            // stands.
            if (close == std::string::npos) {
                out += text.substr(i);
                break;
            }
            out += text.substr(i, open - i);
            std::string name = text.substr(open + 1, close - open - 1);
            // The whole text between the braces is the key, so a {name:type} form does not work in
            // a request or a query: no bound name holds a colon.
            auto it = values_.find(name);
            if (it == values_.end()) {
                why = "{" + name + "} is not bound";
                return false;
            }
            // The value goes straight to out and is not scanned again, so braces inside a value
            // stay literal.
            out += it->second;
            i = close + 1;
        }
        return true;
    }

    // Whether actual fits the expected line, whose literal text must match exactly and
    // whose placeholders match by type ({name:type}, bound on success) or by the value
    // bound before ({name}).
    bool match(const std::string& expected, const std::string& actual, std::string& why) {
        // None of these patterns may contain a group of its own: captures are counted by position,
        // one group for each placeholder. "text" stops at "|", so it stays within one field of a
        // line.
        static const std::map<std::string, std::string> types = {
            {"master", "[1-9][0-9]{11}"},
            {"code", "[A-HJ-NP-Z2-9]{8}"},
            {"time", "[0-9]{8}T[0-9]{6}"},
            {"int", "-?[0-9]+"},
            {"text", "[^|]*"},
        };
        // The expected line is turned into one regular expression. "id|{n:int}" becomes
        // "id\|(-?[0-9]+)" with captures holding "n", so "id|42" fits and binds n to 42.
        std::string pattern;
        std::vector<std::string> captures;
        size_t i = 0;
        while (i <= expected.size()) {
            size_t open = expected.find('{', i);
            size_t close = open == std::string::npos ? open : expected.find('}', open);
            std::string literal =
                expected.substr(i, (close == std::string::npos ? expected.size() : open) - i);
            // Escaping keeps the literal text literal; without it the "|" between fields would
            // mean "either side" and lines would fit far too easily.
            for (char c : literal) {
                if (std::strchr("\\^$.|?*+()[]{}", c)) {
                    pattern += '\\';
                }
                pattern += c;
            }
            if (close == std::string::npos) {
                break;
            }
            std::string inside = expected.substr(open + 1, close - open - 1);
            size_t colon = inside.find(':');
            if (colon == std::string::npos) {
                // A bound value is put in as escaped text without a group, so it has to come back
                // exactly and does not shift the numbering of the captures. A name captured
                // earlier in this same line does not count yet, since values are stored only after
                // the whole line fits.
                auto it = values_.find(inside);
                if (it == values_.end()) {
                    why = "{" + inside + "} is not bound";
                    return false;
                }
                for (char c : it->second) {
                    if (std::strchr("\\^$.|?*+()[]{}", c)) {
                        pattern += '\\';
                    }
                    pattern += c;
                }
            } else {
                auto type = types.find(inside.substr(colon + 1));
                if (type == types.end()) {
                    why = "unknown placeholder type in {" + inside + "}";
                    return false;
                }
                pattern += "(" + type->second + ")";
                captures.push_back(inside.substr(0, colon));
            }
            i = close + 1;
        }
        std::smatch m;
        // regex_match has to cover the whole line, not a part of it. Nothing is bound before this
        // point, so a failed try leaves the bindings as they were; the search for "..." in run()
        // relies on that.
        if (!std::regex_match(actual, m, std::regex(pattern))) {
            why = "expected \"" + expected + "\", got \"" + actual + "\"";
            return false;
        }
        // Group 0 is the whole line, hence c + 1. A name that was bound before gets the new value.
        for (size_t c = 0; c < captures.size(); ++c) {
            values_[captures[c]] = m[c + 1].str();
        }
        return true;
    }

private:
    std::map<std::string, std::string> values_;
};

// Lines of a text body; a body that does not end in a line feed keeps its last piece
// marked, so that a missing final line feed shows.
std::vector<std::string> bodyLines(const std::string& body) {
    std::vector<std::string> lines;
    size_t start = 0;
    // "a\nb" gives "a" and "b<no line feed>", "a\n\n" gives "a" and an empty line, and an empty
    // body gives no lines at all.
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(body.substr(start) + "<no line feed>");
            break;
        }
        lines.push_back(body.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Gives each row as its columns joined by "|", with NULL spelled out. An empty result is a valid
// answer, so failure to open or prepare is told through why, which stays untouched otherwise. The
// store is opened read-only, so a check cannot change what the server finds later.
std::vector<std::string> queryRows(const fs::path& store, const std::string& sql,
                                   std::string& why) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        why = "cannot open the store";
        // SQLite usually hands out a handle even when opening fails, and it has to be closed as
        // well.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        why = std::string("bad query: ") + sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                // The text is fetched before its length: sqlite3_column_bytes then counts the
                // bytes of that text form.
                const unsigned char* t = sqlite3_column_text(s, c);
                row += (c ? "|" : "") + (t ? std::string(reinterpret_cast<const char*>(t),
                                                         sqlite3_column_bytes(s, c))
                                           : std::string("NULL"));
            }
            rows.push_back(row);
        }
    }
    // The statement has to be finalized before the database can close. After a failed prepare s is
    // null, which finalize accepts.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// The same on a PostgreSQL database. The cases' queries are plain SQL but for SQLite's
// instr(), PostgreSQL's strpos().
std::vector<std::string> queryPostgres(const std::string& url, std::string sql, std::string& why) {
    std::vector<std::string> rows;
    // The search goes on from the place just replaced. "strpos(" does not contain "instr(", so the
    // loop moves on to the next call and ends. Both functions take the text first and the part to
    // find second, so the arguments stay as they are.
    for (size_t at = sql.find("instr("); at != std::string::npos; at = sql.find("instr(", at)) {
        sql.replace(at, 6, "strpos(");
    }
    PGconn* conn = PQconnectdb(url.c_str());
    // A failed connection leaves result null and so shares the error branch with a failed query;
    // the message comes from the connection in both cases.
    PGresult* result = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, sql.c_str()) : nullptr;
    if (!result || PQresultStatus(result) != PGRES_TUPLES_OK) {
        why = std::string("bad query: ") + PQerrorMessage(conn);
    } else {
        for (int r = 0; r < PQntuples(result); ++r) {
            std::string row;
            for (int c = 0; c < PQnfields(result); ++c) {
                // Rows get the same form as in queryRows(), so one set of expected lines serves
                // both databases.
                row += (c ? "|" : "") + (PQgetisnull(result, r, c)
                                             ? std::string("NULL")
                                             : std::string(PQgetvalue(result, r, c)));
            }
            rows.push_back(row);
        }
    }
    // PQclear accepts null, and PQfinish is needed even for a connection that failed.
    PQclear(result);
    PQfinish(conn);
    return rows;
}

// GoogleTest allows only letters, digits and underscores in a parameter's name, so "a-b.case"
// becomes "a_b". Two case files whose names differ only in other characters would give the same
// test name, which GoogleTest refuses.
std::string caseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = fs::path(info.param).stem().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

// Plays one case file. runCase() reads it from top to bottom and hands each step to start(), run()
// or check(), which share the running server, the store and the bindings. GoogleTest makes a new
// fixture for each test, so nothing carries over from one case to the next.
class ProtocolCase : public ::testing::TestWithParam<std::string> {
protected:
    // Reports a failure at the case file's line.
    void fail(int line, const std::string& message) {
        // ADD_FAILURE does not end the test. Callers return by themselves, and after a failed
        // exchange or check runCase() goes on with the next step, so one run can report several
        // failures.
        ADD_FAILURE() << GetParam() << ":" << line << ": " << message;
    }

    // Serves both "start", which empties the store first, and "restart", which keeps it. The
    // content folder is assembled from the given layers in both cases, so a restart can bring
    // edited content to an old store.
    void start(int line, const std::vector<std::string>& layers, bool keepStore) {
        // The old server goes first, before its store is emptied and its content folder is
        // assembled anew. It also leaves server_ null on the early returns below, so later
        // requests report that no server is running.
        server_.reset();
        if (!keepStore && cluster_) {
            server::Database db;
            std::string error;
            // Dropping the schema removes all tables in it at once, while the cluster itself keeps
            // running for the next start.
            if (!db.open(cluster_->url(), error) ||
                !db.exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public")) {
                fail(line, "cannot empty the database: " + error);
                return;
            }
        } else if (!keepStore) {
            // Removing a file that does not exist is no error, which is the usual case at the
            // first start.
            fs::remove(store_);
        }
        if (!assembleContent(layers, content_)) {
            fail(line, "cannot assemble the content layers");
            return;
        }
        // The server takes its store as a path, so the connection URL of the cluster travels in an
        // fs::path too.
        server_ = std::make_unique<RunningServer>(
            content_, cluster_ ? fs::path(cluster_->url()) : store_, clock_, random_);
        if (!server_->ok()) {
            fail(line, "the server did not start: " + server_->error());
            server_.reset();
        }
    }

    // One request with the reply expected for it, filled in by runCase() and used by run(). Each
    // expected line carries its line number in the case file, so that a mismatch is reported there
    // and not at the request.
    struct Exchange {
        int line = 0;
        std::string method;
        std::string target;
        std::string body;
        std::vector<std::string> headers;
        int status = 0;
        std::string contentType; // empty: not checked
        // False when the case gives only a status line: the body may then be anything. It is set
        // together with an entry in lines, so lines is never empty when this is true.
        bool checkBody = false;
        std::string file; // the body must equal this file of the content directory
        std::vector<std::pair<int, std::string>> lines;
    };

    void run(const Exchange& x) {
        if (!server_) {
            fail(x.line, "no server is running (a \"start\" line is missing or failed)");
            return;
        }
        std::string target;
        std::string body;
        std::string why;
        // Names are replaced in the target and the body only; headers are sent as the case file
        // has them.
        if (!bindings_.substitute(x.target, target, why) ||
            !bindings_.substitute(x.body, body, why)) {
            fail(x.line, why);
            return;
        }
        HttpResult r = httpRaw(server_->port(), requestText(x.method, target, body, x.headers));
        const std::string what = x.method + " " + target;
        // A wrong status ends the exchange, since the body would be a different one anyway. A
        // wrong content type is reported, but the body is still compared.
        if (r.status != x.status) {
            fail(x.line, what + ": status " + std::to_string(r.status) + ", expected " +
                             std::to_string(x.status) + "; body:\n" + r.body);
            return;
        }
        if (!x.contentType.empty() && r.headers["content-type"] != x.contentType) {
            fail(x.line, what + ": content type \"" + r.headers["content-type"] +
                             "\", expected \"" + x.contentType + "\"");
        }
        // A file is compared byte for byte, line feeds included, and takes the place of the
        // comparison by lines.
        if (!x.file.empty()) {
            std::string bytes;
            if (!server::readFile(content_ / x.file, bytes) || bytes != r.body) {
                fail(x.line, what + ": the body is not the bytes of " + x.file);
            }
            return;
        }
        if (!x.checkBody) {
            return;
        }
        std::vector<std::string> actual = bodyLines(r.body);
        // "..." stands for any number of lines, up to the first that fits the next line.
        size_t a = 0;
        // a walks the actual lines and e the expected ones. For the expected lines A, "...", D and
        // the reply A, B, C, D, the "..." moves a from 1 to 3, where D fits, and both then step
        // past D.
        for (size_t e = 0; e < x.lines.size(); ++e) {
            const auto& [line, expected] = x.lines[e];
            if (expected == "...") {
                // At the end of the expected lines "..." accepts whatever is left, even nothing.
                if (e + 1 == x.lines.size()) {
                    return;
                }
                const std::string& next = x.lines[e + 1].second;
                std::string ignored;
                // The first line that fits is taken for good and its placeholders are bound by
                // this call; there is no going back to a later one if the lines after it then
                // differ.
                while (a < actual.size() && !bindings_.match(next, actual[a], ignored)) {
                    ++a;
                }
                if (a == actual.size()) {
                    fail(x.lines[e + 1].first,
                         what + ": no line fits \"" + next + "\"; whole body:\n" + r.body);
                    return;
                }
                ++a;
                // The line after "..." has been matched here already, so e skips it in addition to
                // the loop's own step.
                ++e;
                continue;
            }
            if (a >= actual.size()) {
                fail(line,
                     what + ": the reply ends before \"" + expected + "\"; whole body:\n" + r.body);
                return;
            }
            if (!bindings_.match(expected, actual[a], why)) {
                fail(line, what + ": " + why + "; whole body:\n" + r.body);
                return;
            }
            ++a;
        }
        if (a < actual.size()) {
            fail(x.lines.back().first,
                 what + ": unexpected further line \"" + actual[a] + "\"; whole body:\n" + r.body);
        }
    }

    // Reads the store directly, past the server. Rows are compared by position, so a query for
    // several rows needs an ORDER BY to give a fixed result. Expected rows may hold placeholders,
    // and what they capture is bound for later steps.
    void check(int line, const std::string& sql,
               const std::vector<std::pair<int, std::string>>& rows) {
        std::string why;
        std::string query;
        if (!bindings_.substitute(sql, query, why)) {
            fail(line, why);
            return;
        }
        std::vector<std::string> actual =
            cluster_ ? queryPostgres(cluster_->url(), query, why) : queryRows(store_, query, why);
        // why is still empty after a successful substitution, so any text in it now comes from the
        // query.
        if (!why.empty()) {
            fail(line, why);
            return;
        }
        std::string all;
        for (const std::string& a : actual) {
            all += "  " + a + "\n";
        }
        // The count is compared first, which also keeps the index into actual in range below.
        if (actual.size() != rows.size()) {
            fail(line, sql + ": " + std::to_string(actual.size()) + " rows, expected " +
                           std::to_string(rows.size()) + ":\n" + all);
            return;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!bindings_.match(rows[i].second, actual[i], why)) {
                fail(rows[i].first, sql + ": " + why);
                return;
            }
        }
    }

    void runCase(const fs::path& file) {
        std::ifstream in(file);
        ASSERT_TRUE(in) << "cannot read " << file;
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            lines.push_back(l);
        }
        size_t i = 0;
        const auto startsWith = [](const std::string& s, const char* p) {
            return s.rfind(p, 0) == 0;
        };
        while (i < lines.size()) {
            // Lines are counted from 1 in messages, as editors show them.
            const int number = static_cast<int>(i) + 1;
            const std::string& l = lines[i];
            if (l.empty() || l[0] == '#') {
                ++i;
                continue;
            }
            std::vector<std::string> words = splitWords(l);
            if (words[0] == "start" || words[0] == "restart") {
                start(number, {words.begin() + 1, words.end()}, words[0] == "restart");
                ++i;
            } else if (words[0] == "clock") {
                // Skips the six characters of "clock ". The line may also stand before the first
                // start, as the clock belongs to the fixture and not to the server.
                auto t = server::parseCatalogueTime(l.substr(6), false);
                if (!t) {
                    fail(number, "bad clock line");
                    return;
                }
                clock_.set(*t);
                ++i;
            } else if (words[0] == "sql") {
                std::string sql = l.substr(4);
                std::vector<std::pair<int, std::string>> rows;
                // Takes the "= " lines that follow and leaves i on the first other line, where the
                // outer loop goes on. A query without any such line is expected to give no rows.
                for (++i; i < lines.size() && startsWith(lines[i], "= "); ++i) {
                    rows.emplace_back(static_cast<int>(i) + 1, lines[i].substr(2));
                }
                check(number, sql, rows);
            } else if (words[0] == ">" && words.size() == 3) {
                Exchange x;
                x.line = number;
                x.method = words[1];
                x.target = words[2];
                // After the opening "> METHOD TARGET" each further "> " line adds to the same
                // request, so two requests cannot follow each other without a reply in between.
                for (++i; i < lines.size() && startsWith(lines[i], "> "); ++i) {
                    const std::string& d = lines[i];
                    if (startsWith(d, "> body ")) {
                        x.body = d.substr(7);
                    } else if (startsWith(d, "> body-size ")) {
                        // "> body-size 5" sends "aaaaa", which spares the case file a long body.
                        // The space at the end of "> body " above keeps the two forms apart.
                        x.body.assign(std::stoul(d.substr(12)), 'a');
                    } else if (startsWith(d, "> header ")) {
                        x.headers.push_back(d.substr(9));
                    } else {
                        fail(static_cast<int>(i) + 1, "unknown request line");
                    }
                }
                if (i >= lines.size() || !startsWith(lines[i], "< ")) {
                    fail(number, "a request without its reply (\"< STATUS\")");
                    return;
                }
                std::string statusLine = lines[i].substr(2);
                // "200 text/plain" gives the status 200, as atoi stops at the space, and the rest
                // as the content type. Without a space the type stays empty and is not checked.
                x.status = std::atoi(statusLine.c_str());
                size_t space = statusLine.find(' ');
                if (space != std::string::npos) {
                    x.contentType = statusLine.substr(space + 1);
                }
                // A lone "<" counts too: it stands for an empty line in the body, which editors
                // that trim trailing spaces would otherwise spoil.
                for (++i; i < lines.size() && (startsWith(lines[i], "< ") || lines[i] == "<");
                     ++i) {
                    const std::string body = lines[i].size() > 2 ? lines[i].substr(2) : "";
                    if (startsWith(body, "@file ")) {
                        x.file = body.substr(6);
                    } else {
                        x.checkBody = true;
                        x.lines.emplace_back(static_cast<int>(i) + 1, body);
                    }
                }
                run(x);
            } else {
                fail(number, "unknown line \"" + l + "\"");
                return;
            }
        }
    }

    // Declared first because content_ and store_ are built from it. Members are destroyed in
    // reverse order, so the folder outlives the server that uses it.
    TempDir temp_;
    fs::path content_ = temp_.path() / "content";
    fs::path store_ = temp_.path() / "store.db";
    // Each case begins at this time and stays there until a "clock" line moves it.
    server::ManualClock clock_{server::LocalTime{2024, 7, 5, 10, 0, 0}};
    server::SystemRandom random_;
    std::unique_ptr<RunningServer> server_;
    // Kept across "restart" and "start", so a value from an early reply can be used after either.
    Bindings bindings_;
    std::unique_ptr<PostgresCluster> cluster_; // the store when set, else store_
};

TEST_P(ProtocolCase, Conversation) {
    runCase(casesDir() / GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolCase, ::testing::ValuesIn(caseFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// Every conversation again with the store in PostgreSQL: the same answers, the same rows.
class PostgresProtocolCase : public ProtocolCase {
protected:
    // Setting cluster_ is all that differs from the plain suite: start() and check() choose
    // PostgreSQL by it. Each case gets a cluster of its own. A skip or a failed assertion here
    // keeps the test body from running.
    void SetUp() override {
        cluster_ = std::make_unique<PostgresCluster>();
        if (cluster_->skipped()) {
            GTEST_SKIP() << "the PostgreSQL server is not installed (scripts/setup installs it)";
        }
        ASSERT_TRUE(cluster_->ok()) << cluster_->error();
    }
};

TEST_P(PostgresProtocolCase, Conversation) {
    runCase(casesDir() / GetParam());
}

INSTANTIATE_TEST_SUITE_P(PostgresCases, PostgresProtocolCase, ::testing::ValuesIn(caseFiles()),
                         caseName);

} // namespace
