/*
 * Reads and writes the user's points and master id in the s_user table, while registration is
 * judged by the user name in the settings. The one piece of state here is the reloader callback,
 * which links a balance update to the point buttons.
 */
#include "general/UserRecord.h"

#include "database/Statement.h"
#include "engine/Settings.h"

namespace general {

namespace {
PointButtonReloader g_pointButtonReloader = nullptr;

// Characters [from, from + 4) of text, as many of them as exist.
std::string group(const std::string& text, size_t from) {
    // substr throws when from lies beyond the end, hence the check; "ABCDEF" ends up as
    // "ABCD-EF-".
    return from < text.size() ? text.substr(from, 4) : std::string();
}
} // namespace

std::string getMasterID() {
    std::optional<std::string> id = database::queryText("SELECT master_id FROM s_user ");
    if (!id) {
        return "XXXX-XXXX-XXXX";
    }
    return group(*id, 0) + "-" + group(*id, 4) + "-" + group(*id, 8);
}

bool isRegisteredUser() {
    return !engine::Settings::instance().getString(kUserNameKey).empty();
}

int loginPoint() {
    return database::queryInt("SELECT login_point FROM s_user ");
}

void clearLoginPoint() {
    database::execute("UPDATE s_user SET login_point=0 ");
}

int invitationPoint() {
    return database::queryInt("SELECT present_point FROM s_user ");
}

void clearInvitationPoint() {
    database::execute("UPDATE s_user SET present_point=0 ");
}

void updateDBUserPoint(int points) {
    // The balance is written first, so a reloader that reads the table finds the new value.
    updateDBUserPointWithoutLoadingPointButton(points);
    if (g_pointButtonReloader != nullptr) {
        g_pointButtonReloader();
    }
}

void updateDBUserPointWithoutLoadingPointButton(int points) {
    // Without a WHERE clause this sets the balance in every row.
    database::execute(database::formatSql("UPDATE s_user SET point=%d ", points));
}

void setPointButtonReloader(PointButtonReloader reloader) {
    g_pointButtonReloader = reloader;
}

} // namespace general
