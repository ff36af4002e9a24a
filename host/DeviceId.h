#pragma once

#include <string>

namespace host {

// A random identifier (RFC 4122 version 4, lower-case hex in the 8-4-4-4-12 form).
// Empty only when the system has no randomness to give.
std::string makeUuidV4();

// Whether text is an identifier in the 8-4-4-4-12 hex form (either case).
bool isUuidText(const std::string& text);

// The device's identifier, kept in the file "device_id" in dir: read when it holds one;
// otherwise (no file, empty, or anything but an identifier) a fresh one is made, written
// atomically (temporary file, sync, rename) and returned. A replaced file and a failed
// write are logged; an id that could not be saved is still returned for this run.
std::string loadOrCreateDeviceId(const std::string& dir);

} // namespace host
