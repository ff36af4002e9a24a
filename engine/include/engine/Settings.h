#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace engine {

// The application's key-value store, kept in one JSON object file.
//
// Values keep their type: a bool stays a bool, an int an integer, a double keeps its full
// precision. A getter of another type returns its default (getInt on a string key gives
// def), except that the numeric types read one another: getFloat or getDouble on an int
// key gives its value, getInt on a floating key gives it truncated toward zero (or def when
// it does not fit an int).
//
// Changes live in memory until flush(), which replaces the file atomically: the new
// contents go to "<file>.tmp" in the same directory, are synced, and then renamed over the
// file, so a crash leaves either the old file or the new one, never a torn one.
//
// All members are thread-safe.
class Settings {
public:
    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    static Settings& instance();

    // Binds the store to filePath and loads it when it exists; values held before are
    // dropped without being written. A file that is not a JSON object, or nests deeper
    // than 64 levels, is set aside as "<file>.corrupt" (or "<file>.corrupt-N" when that
    // exists), logged, and the store starts empty. Returns false, leaving the store empty and unbound, when the path is
    // empty or the file exists but cannot be read (so a later flush cannot overwrite
    // settings that were merely unreadable for a moment).
    bool open(const std::string& filePath);
    // Unbinds the file and forgets every value without writing (flush first to keep them).
    void close();
    std::string filePath() const;

    bool getBool(const std::string& key, bool def = false) const;
    int getInt(const std::string& key, int def = 0) const;
    float getFloat(const std::string& key, float def = 0) const;
    double getDouble(const std::string& key, double def = 0) const;
    std::string getString(const std::string& key, const std::string& def = "") const;

    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);

    bool hasKey(const std::string& key) const;
    void remove(const std::string& key);

    // Writes every value to the bound file atomically. Returns false (and logs) when there
    // is no file or any step fails; the values in memory are kept either way, so a later
    // flush can succeed.
    bool flush();

private:
    struct Values;

    mutable std::mutex mutex_;
    std::string path_;
    std::unique_ptr<Values> values_;
};

} // namespace engine
