// A story page's data files: the event script ("_Scr.dat"), the object list ("_Obj.dat")
// and the text blocks ("_Txt_NN.dat"), read and followed the way the page reads them (the
// linter walks every command, value, object, flag, text block and picture run), and each
// text block laid out with its colour and ruby markup.
//
// Input: the three files one after the other, separated by a byte 0x1E (record separator);
// parts that are missing are empty files.
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "StoryLint.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "headless/HeadlessBackend.h"
#include "general/StoryDataFile.h"
#include "sprite/TextLine.h"

namespace {
std::string g_dir;
std::unique_ptr<engine::HeadlessBackend> g_backend;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogToStderr(false);
    g_dir = (std::filesystem::temp_directory_path() /
             ("otogi-page-fuzz-" + std::to_string(getpid())))
                .string();
    std::filesystem::create_directories(g_dir);
    std::atexit([] { std::filesystem::remove_all(g_dir); });
    engine::FileUtils::instance().setWritablePath(g_dir);
    g_backend = std::make_unique<engine::HeadlessBackend>(engine::Size(1280, 720));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts(3);
    size_t part = 0;
    for (char c : input) {
        if (c == '\x1e' && part < 2) {
            ++part;
        } else {
            parts[part].push_back(c);
        }
    }
    const std::vector<std::string> names = {general::StoryDataFile::scriptFileName(1, 1, 1),
                                            general::StoryDataFile::objectListFileName(1, 1, 1),
                                            general::StoryDataFile::textFileName(1, 1, 1, 1)};
    for (size_t i = 0; i < names.size(); ++i) {
        std::ofstream out(g_dir + "/" + names[i], std::ios::binary);
        out << parts[i];
    }
    story::lint(g_dir, 1, 1);
    // Laying out draws every glyph: a few short blocks keep the target quick, and the
    // markup rules are the same in a long one.
    std::vector<std::string> texts = general::StoryDataFile::readTexts(1, 1, 1, 1);
    texts.resize(std::min<size_t>(texts.size(), 4));
    for (std::string& line : texts) {
        line.resize(std::min<size_t>(line.size(), 160));
        for (bool ruby : {false, true}) {
            if (auto text = sprite::TextLine::createWithText(line, 0, "", 20, 10, ruby)) {
                text->dispTextLine(text->getDispLineAllWidth());
            }
        }
    }
    return 0;
}
