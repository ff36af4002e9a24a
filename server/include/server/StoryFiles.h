#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace server {

// The files of one story as the client downloads them, found in the story's flat folder
// of the content directory. Every count follows from the file names, and the file set is
// complete: pages 1..P each have a picture, a script, an object list and the three text
// variants; object pictures, music, effects and voices are numbered 1..n without gaps, and
// the Japanese and English sound sets have the same counts (the client asks for both with
// one count).
struct StoryFiles {
    int pages = 0;                   // P
    std::vector<int> objectsPerPage; // entry i: object pictures of page i + 1
    int music = 0;                   // B
    int effects = 0;                 // S, per language
    std::vector<int> voicesPerPage;  // entry i: voices of page i + 1, per language
    // URL path below "/data/tale/<pack>/<story>/" -> the file that answers it. The keys are
    // made from numbers only, never from a request.
    std::map<std::string, std::filesystem::path> served;
    uint64_t fingerprint = 0; // of every served file's name and bytes: a changed file
                              // changes the story's catalogue record
};

// The folder of a story in the content directory: "stories/PP_SSS".
std::string storyFolderName(int pack, int story);

// Device folder of the pictures the server publishes: device class 5 (Android, desktop).
inline constexpr const char* kDeviceFolder = "720_1280";
// File name of a sticker picture for device class 5.
inline constexpr const char* kStickerPictureName = "seal_pict_android.png";

// Reads the folder; problems are appended to errors (prefixed with the folder's name) and
// files that are not story files to warnings. Returns false when the story is unusable.
bool scanStoryFolder(const std::filesystem::path& folder, int pack, int story, StoryFiles& out,
                     std::vector<std::string>& errors, std::vector<std::string>& warnings);

// FNV-1a over bytes, for telling changed files apart (not for security).
uint64_t fingerprintBytes(uint64_t seed, const std::string& bytes);
inline constexpr uint64_t kFingerprintSeed = 14695981039346656037ull;

// Reads a whole file; false when it cannot be read.
bool readFile(const std::filesystem::path& path, std::string& out);

} // namespace server
