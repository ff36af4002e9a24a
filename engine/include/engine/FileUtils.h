#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Where files are found and written.
//
// A relative name is looked up, in order, under each search path joined with each
// resolution directory, then under each search path alone, then under the resource root
// itself; the first existing regular file wins. An absolute name is taken as it is.
// A search path that is itself absolute is used without the resource root in front.
//
// The writable directory is never searched: files the application downloads or writes are
// always addressed by their absolute path, so a stale download can never shadow a
// resource that shipped with the application.
//
// Configure it from the main thread before use; lookups only read the configuration.
class FileUtils {
public:
    static FileUtils& instance();

    // The root the search paths are relative to (the built resource tree).
    void setResourceRoot(const std::string& dir);
    const std::string& resourceRoot() const { return resourceRoot_; }

    void setSearchPaths(std::vector<std::string> paths);
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }
    void setSearchResolutionsOrder(std::vector<std::string> dirs);

    // Pictures drawn at twice the density sit beside each resolution directory, in a folder
    // of the same name ending in kDoubleDensitySuffix (images/android-2x/). While the output
    // is scaled above 1 (set by the director from the window's pixels) each resolution
    // directory's double-density folder is looked in first.
    static constexpr const char* kDoubleDensitySuffix = "-2x";
    void setOutputScale(float scale) { outputScale_ = scale; }
    float outputScale() const { return outputScale_; }
    // Pixels per design point of a picture found at this full path: 2 in a double-density
    // folder, else 1.
    static float pixelsPerPoint(const std::string& fullPath);
    const std::vector<std::string>& searchResolutionsOrder() const { return resolutionOrder_; }

    // The writable directory, always ending in "/"; created (with its parents) when set.
    // An empty dir clears it. A directory that cannot be created is logged and still kept,
    // so the failure shows up where the application first writes there.
    void setWritablePath(const std::string& dir);
    const std::string& writablePath() const { return writablePath_; }

    // Full path of the first match, or the empty string when nothing matches.
    std::string fullPathForFilename(const std::string& name) const;
    // Whether the name resolves to a regular file (relative names are looked up).
    bool isFileExist(const std::string& path) const;

    // The whole file as counted bytes (NUL bytes included); empty (and ok=false) when it
    // cannot be found or read. An empty file gives empty data with ok=true. Relative names
    // are looked up as by fullPathForFilename.
    std::vector<uint8_t> getFileData(const std::string& path, bool* ok = nullptr) const;
    std::string getStringFromFile(const std::string& path, bool* ok = nullptr) const;

private:
    std::string resourceRoot_;
    std::vector<std::string> searchPaths_;
    std::vector<std::string> resolutionOrder_;
    std::string writablePath_;
    float outputScale_ = 1;
};

} // namespace engine
