#pragma once

namespace database {

// Creates the tables that are still missing, in a fixed order. Each table has a boolean
// guard in the settings store ("UDKeyCreateDBTable..."): a table is created only while
// its guard is false, and the guard is set (and flushed) once its CREATE TABLE completed.
// Logs "create table succeeded NAME" or "create table failed NAME"; a statement that does
// not even prepare (the table already exists because the settings were cleared, or there
// is no connection) is dropped without a line and leaves its guard false.
//
// The application object calls this first thing at start-up; it also opens the shared
// connection for the first time.
void createDatabaseTables();

} // namespace database
