#pragma once

#include <string>

// The user record (table s_user, whose first row is the user) and the account settings.
namespace general {

// The settings key that holds the registered user name.
inline constexpr const char* kUserNameKey = "UDKeyUserName";

// The master id as groups of four, "%s-%s-%s" of its characters 1-4, 5-8 and 9-12;
// a shorter id gives shorter or empty groups; "XXXX-XXXX-XXXX" without a user row.
std::string getMasterID();

// True when a non-empty user name is stored under "UDKeyUserName".
bool isRegisteredUser();

// Points granted by the last login bonus and not yet shown (0 without a row).
int loginPoint();
void clearLoginPoint();
// Points granted through invitations and not yet shown (0 without a row).
int invitationPoint();
void clearInvitationPoint();

// Stores the point balance, logs "sql:%s (result:%d)", then has every point button on
// screen reload its value.
void updateDBUserPoint(int points);
// The same without the reload.
void updateDBUserPointWithoutLoadingPointButton(int points);

// What updateDBUserPoint calls to refresh the point buttons (the point-button registry's
// update of all buttons). Nothing is called while none is set.
using PointButtonReloader = void (*)();
void setPointButtonReloader(PointButtonReloader reloader);

} // namespace general
