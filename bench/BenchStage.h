#pragma once

// The engine as the application runs it, headless, with its log silenced (a line per record
// would time the terminal; each line is still formatted): what the catalogue benchmarks set
// up around the code they time.

#include <memory>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "headless/HeadlessBackend.h"
#include "platform/PlatformInterface1.h"

namespace bench {

struct Stage {
    Stage() {
        engine::setLogToStderr(false);
        engine::Director::instance().reset();
        backend = std::make_unique<engine::HeadlessBackend>(engine::Size(1280, 720));
        engine::Director::instance().setAnimationInterval(1.0 / 30);
        PlatformInterface1::setResolution(6);
        PlatformInterface1::setDevice(5);
        engine::FileUtils& files = engine::FileUtils::instance();
        files.setResourceRoot(OTOGI_RESOURCE_DIR);
        files.setSearchPaths({"images"});
        files.setSearchResolutionsOrder({"android"});
        scene = engine::Scene::create();
        engine::Director::instance().runWithScene(scene);
    }
    ~Stage() {
        scene.reset();
        backend.reset();
        engine::Director::instance().reset();
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    std::unique_ptr<engine::HeadlessBackend> backend;
    engine::Ptr<engine::Scene> scene;
};

} // namespace bench
