#pragma once

namespace database {

// Creates the tables that are still missing, in a fixed order, all in one transaction.
// Each table has a boolean guard in the settings store ("UDKeyCreateDBTable..."): a table
// is created only while its guard is false, and the guards are set (and, unless
// flushSettings is false, flushed once) when the transaction has committed. Logs "create table succeeded NAME" for each table
// made, or, when a creation or the commit fails, rolls everything of the pass back and logs
// "create table failed NAME" for each table that is still missing; a statement that does
// not even prepare (the table already exists because the settings were cleared, or there
// is no connection) is dropped without a line and leaves its guard false.
//
// The application object calls this first thing at start-up; it also opens the shared
// connection for the first time; it flushes the settings itself a little later (a guard not
// on disk only makes the next start try the creation again, which fails quietly).
void createDatabaseTables(bool flushSettings = true);

} // namespace database
