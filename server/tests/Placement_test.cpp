// Sticker placement reports ("registSeal.cgi"): a place's rows are replaced whole, the next
// catalogue answer carries them (kind 103), and every refusal leaves the store as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerTestSupport.h"
#include "server/PlacementEndpoint.h"
#include "server/Sql.h"

namespace {

using namespace servertest;

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<RunningServer>(testData() / "content-basic", storePath(),
                                                  clock_, random_);
        ASSERT_TRUE(server_->ok()) << server_->error();
        // The devices' users exist once they have asked for the catalogue.
        ASSERT_EQ(get("/server/getData.cgi?id=device-A&lud=0").status, 200);
        ASSERT_EQ(get("/server/getData.cgi?id=device-B&lud=0").status, 200);
        owned_ = {give("device-A", 1), give("device-A", 2), give("device-A", 1)};
        others_ = give("device-B", 1);
    }

    fs::path storePath() const { return temp_.path() / "store.db"; }

    HttpResult get(const std::string& target) { return httpGet(server_->port(), target); }
    HttpResult report(const std::string& device, const std::string& mode,
                      const std::string& lines) {
        return httpPost(server_->port(), "/server/registSeal.cgi",
                        "id=" + device + "&mode=" + encode(mode) + "&sealData=" + encode(lines));
    }

    // A copy of a sticker for the device's user, as a purchase would leave it.
    long long give(const std::string& device, int sealId) {
        server::Database db;
        std::string error;
        EXPECT_TRUE(db.open(storePath().string(), error)) << error;
        auto insert = db.prepare(
            "INSERT INTO owned_seals (master_id, seal_id, since) SELECT master_id, ?, "
            "'20240705T100000' FROM devices WHERE device_id = ?",
            sealId, device);
        EXPECT_TRUE(insert.run());
        return db.lastInsertId();
    }

    // The placements, one "scene|pack|region|story|page|having|x|y|rotate|priority" a row.
    std::vector<std::string> rows() {
        server::Database db;
        std::string error;
        EXPECT_TRUE(db.open(storePath().string(), error)) << error;
        auto s = db.prepare("SELECT scene, pack_id, region, story_id, page, seal_having_id, x, y, "
                            "rotate, priority FROM placements ORDER BY seal_having_id");
        std::vector<std::string> out;
        while (s.next()) {
            std::string row;
            for (int c = 0; c < 10; ++c) {
                row += (c ? "|" : "") + s.text(c);
            }
            out.push_back(row);
        }
        return out;
    }

    static std::string encode(const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '.' || c == '-') {
                out += static_cast<char>(c);
            } else {
                char escape[4];
                std::snprintf(escape, sizeof escape, "%%%02X", c);
                out += escape;
            }
        }
        return out;
    }

    std::string line(long long having, const char* rest) {
        return std::to_string(having) + "|" + rest + "\n";
    }

    TempDir temp_;
    server::ManualClock clock_{server::LocalTime{2024, 7, 5, 10, 0, 0}};
    ScriptedRandom random_{{1, 2, 3, 4}};
    std::unique_ptr<RunningServer> server_;
    std::vector<long long> owned_;
    long long others_ = 0;
};

TEST_F(PlacementTest, AReportReplacesItsPlaceAndTheNextCatalogueCarriesIt) {
    ASSERT_EQ(report("device-A", "1|0|0|0|0",
                     line(owned_[0], "240.000000|160.000000|0.000000|2") +
                         line(owned_[1], "10.5|300|-725.25|1"))
                  .status,
              200);
    ASSERT_EQ(report("device-A", "4|1|0|2|3", line(owned_[2], "0|0|390|1")).status, 200);
    // The title again: the first copy is gone from it, the second moved; the story page
    // keeps its own.
    HttpResult r = report("device-A", "1|0|0|0|0", line(owned_[1], "480|320|15|1"));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "1\n");
    const std::string a1 = std::to_string(owned_[1]);
    const std::string a2 = std::to_string(owned_[2]);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|0|0|0|0|" + a1 + "|480.0|320.0|15.0|1",
                                                "4|1|0|2|3|" + a2 + "|0.0|0.0|390.0|1"}));

    HttpResult catalogue = get("/server/getData.cgi?id=device-A&lud=0");
    ASSERT_EQ(catalogue.status, 200);
    EXPECT_NE(catalogue.body.find("id|103\n1|0|0|0|0|" + a1 + "|480|320|15|1\n4|1|0|2|3|" + a2 +
                                  "|0|0|390|1\n"),
              std::string::npos)
        << catalogue.body;

    // A copy moved to another place leaves the first; no lines empty a place.
    ASSERT_EQ(report("device-A", "3|1|2|0|0", line(owned_[2], "1|2|3|1")).status, 200);
    ASSERT_EQ(report("device-A", "1|0|0|0|0", "").status, 200);
    EXPECT_EQ(rows(), (std::vector<std::string>{"3|1|2|0|0|" + a2 + "|1.0|2.0|3.0|1"}));
}

TEST_F(PlacementTest, RefusedReportsChangeNothing) {
    ASSERT_EQ(report("device-A", "1|0|0|0|0", line(owned_[0], "1|1|0|1")).status, 200);
    const std::vector<std::string> before = rows();
    const std::string mine = line(owned_[1], "100|100|0|1");
    struct Case {
        const char* what;
        std::string device, mode, lines;
        int status;
    } cases[] = {
        {"a copy of another user", "device-A", "1|0|0|0|0", mine + line(others_, "5|5|0|2"), 403},
        {"a copy nobody has", "device-A", "1|0|0|0|0", mine + line(999999, "5|5|0|2"), 403},
        {"an unknown device", "device-C", "1|0|0|0|0", "", 404},
        {"x below the space", "device-A", "1|0|0|0|0", mine + line(owned_[2], "-0.5|5|0|2"), 400},
        {"x past the space", "device-A", "1|0|0|0|0", mine + line(owned_[2], "480.01|5|0|2"), 400},
        {"y past the space", "device-A", "1|0|0|0|0", mine + line(owned_[2], "5|320.5|0|2"), 400},
        {"a rotation that is no number", "device-A", "1|0|0|0|0", mine + line(owned_[2], "5|5|nan|2"), 400},
        {"a field too few", "device-A", "1|0|0|0|0", mine + line(owned_[2], "5|5|0"), 400},
        {"a field too many", "device-A", "1|0|0|0|0", mine + line(owned_[2], "5|5|0|2|9"), 400},
        {"words for a number", "device-A", "1|0|0|0|0", mine + line(owned_[2], "5|5x|0|2"), 400},
        {"priority 0", "device-A", "1|0|0|0|0", mine + line(owned_[2], "5|5|0|0"), 400},
        {"one copy twice", "device-A", "1|0|0|0|0", mine + line(owned_[1], "5|5|0|2"), 400},
        {"a having id of 0", "device-A", "1|0|0|0|0", "0|5|5|0|1\n", 400},
        {"an unknown scene", "device-A", "9|0|0|0|0", mine, 400},
        {"a short place", "device-A", "1|0|0|0", mine, 400},
        {"a negative page", "device-A", "4|1|0|1|-1", mine, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(report(c.device, c.mode, c.lines).status, c.status);
        EXPECT_EQ(rows(), before);
    }
    // Missing fields, and a body that is no form.
    EXPECT_EQ(httpPost(server_->port(), "/server/registSeal.cgi", "id=device-A&mode=1%7C0%7C0%7C0%7C0")
                  .status,
              400);
    EXPECT_EQ(httpPost(server_->port(), "/server/registSeal.cgi", "id=device-A&sealData=%zz").status,
              400);
    EXPECT_EQ(get("/server/registSeal.cgi?id=device-A").status, 405);
    EXPECT_EQ(rows(), before);
}

TEST(PlacementLines, ReadsTheClientsLinesAndTheirEdges) {
    server::Placement place;
    ASSERT_FALSE(server::parsePlace("3|1|8|0|0", place));
    EXPECT_EQ(place.region, 8);
    std::vector<server::Placement> out;
    // The client's own "%f" lines, the space's edges and a turned sticker.
    ASSERT_FALSE(server::parsePlacementLines(
        "7|240.000000|160.000000|-725.500000|1\n8|0|320|1e3|2\n", place, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].sealHavingId, 7);
    EXPECT_DOUBLE_EQ(out[0].rotate, -725.5);
    EXPECT_DOUBLE_EQ(out[1].rotate, 1000);
    EXPECT_EQ(out[1].scene, 3);
    out.clear();
    EXPECT_TRUE(server::parsePlacementLines("7|1|1|0|1\r\n", place, out)) << "a carriage return";
    EXPECT_TRUE(server::parsePlacementLines("7|1|1|inf|1\n", place, out));
    EXPECT_TRUE(server::parsePlacementLines("7| 1|1|0|1\n", place, out));
}

} // namespace
