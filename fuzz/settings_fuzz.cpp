// The settings file: read at every start, written back at every flush. Whatever the file
// holds, opening it and writing it back must neither crash nor lose the ability to flush.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Log.h"
#include "engine/Settings.h"

namespace {
std::string g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogToStderr(false);
    g_dir = (std::filesystem::temp_directory_path() /
             ("otogi-settings-fuzz-" + std::to_string(getpid())))
                .string();
    std::filesystem::create_directories(g_dir);
    std::atexit([] { std::filesystem::remove_all(g_dir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = g_dir + "/settings.json";
    std::filesystem::remove_all(g_dir);
    std::filesystem::create_directories(g_dir);
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    engine::Settings settings;
    if (!settings.open(file)) {
        return 0;
    }
    settings.getInt("UDKeyAppVersion");
    settings.getString("UDKeyLastUpdateServerTime", "0");
    settings.getBool("UDKeyFirstLaunch");
    settings.getDouble("kUDKeyBGMVolume");
    settings.setBool("UDKeyFirstLaunch", true);
    if (!settings.flush()) {
        std::abort(); // a readable directory: the file must be writable back
    }
    engine::Settings again;
    if (!again.open(file) || !again.getBool("UDKeyFirstLaunch")) {
        std::abort();
    }
    return 0;
}
