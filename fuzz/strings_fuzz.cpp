// The localized strings files ("Localized_ja", "Localized_jakn", "Localized_en"): the reader
// takes any bytes and finds what entries it can.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Application.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "general/LocalizedString.h"

namespace {
std::string g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogToStderr(false);
    // The process id in the name gives each fuzzing process its own directory, so parallel runs do
    // not overwrite each other's strings file.
    g_dir = (std::filesystem::temp_directory_path() /
             ("otogi-strings-fuzz-" + std::to_string(getpid())))
                .string();
    std::filesystem::create_directories(g_dir);
    // atexit takes a plain function pointer, so the lambda cannot capture; it reaches the
    // directory through g_dir at namespace scope.
    std::atexit([] { std::filesystem::remove_all(g_dir); });
    engine::FileUtils::instance().setResourceRoot(g_dir);
    engine::FileUtils::instance().setWritablePath(g_dir);
    engine::Application::setCurrentLanguage(engine::LanguageType::English);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        // The inner block closes the stream before the lookups below; otherwise bytes still in its
        // buffer might not be in the file yet.
        std::ofstream out(g_dir + "/" + general::localizedStringsFileName(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // Called before the lookups so that they answer from this input's file, not from one written
    // for an earlier input.
    general::clearLocalizedStrings();
    general::localizedString("UPDATE_FAILED");
    general::localizedString("");
    general::localizedString("GUIDE_POINT_PRESENT_READING");
    return 0;
}
