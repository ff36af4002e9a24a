#include "StoryWatch.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "StoryPreview.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "scene/StoryScene.h"

namespace host {
namespace fs = std::filesystem;

namespace {

const char* const kTimerKey = "story_watch";

// The story scene the preview opened, when it is the scene running.
scene::StoryScene* runningStory(int pack, int story) {
    engine::Scene* running = engine::Director::instance().getRunningScene();
    if (!running) {
        return nullptr;
    }
    for (const auto& child : running->getChildren()) {
        auto* s = dynamic_cast<scene::StoryScene*>(child.get());
        if (s && s->packID() == pack && s->taleID() == story) {
            return s;
        }
    }
    return nullptr;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

StoryWatch::StoryWatch(StoryPreview& preview, std::string dir, int pack, int story)
    : preview_(preview), dir_(std::move(dir)), pack_(pack), story_(story) {
    retain(); // owned by whoever made it, never by a Ptr
}

StoryWatch::~StoryWatch() {
    stop();
}

void StoryWatch::start() {
    if (started_) {
        return;
    }
    started_ = true;
    engine::Director::instance().getScheduler().schedule(
        this, kTimerKey, [this](float) { look(); }, kIntervalSeconds,
        engine::Scheduler::kRepeatForever, kIntervalSeconds, false);
    engine::log("story preview: watching %s for changes", dir_.c_str());
}

void StoryWatch::stop() {
    if (started_) {
        engine::Director::instance().getScheduler().unschedule(this, kTimerKey);
        started_ = false;
    }
}

std::vector<StoryWatch::FileState> StoryWatch::pageFiles(int page) const {
    char prefix[32], nextPrefix[32], storyPrefix[32];
    std::snprintf(prefix, sizeof prefix, "Story_%02d_%03d_%02d_", pack_, story_, page);
    std::snprintf(nextPrefix, sizeof nextPrefix, "Story_%02d_%03d_%02d_", pack_, story_, page + 1);
    std::snprintf(storyPrefix, sizeof storyPrefix, "Story_%02d_%03d_", pack_, story_);
    std::vector<FileState> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_, ec)) {
        std::string name = entry.path().filename().string();
        bool ofPage = name.rfind(prefix, 0) == 0;
        // The next page's files only by name: a page added after this one (or taken away)
        // changes where the story ends, so the page opens again with the new page count.
        bool ofNextPage = name.rfind(nextPrefix, 0) == 0;
        // Music and effects are the story's, played by any page.
        bool ofStory = name.rfind(storyPrefix, 0) == 0 &&
                       (endsWith(name, "_BGM.mp3") || name.find("_SE_") != std::string::npos);
        // Only what the story scene reads: a build's half-written "x.dat.tmp" is no change yet.
        bool read = endsWith(name, ".dat") || endsWith(name, ".jpg") || endsWith(name, ".png") ||
                    endsWith(name, ".mp3");
        if ((!ofPage && !ofNextPage && !ofStory) || !read) {
            continue;
        }
        if (ofNextPage && !ofStory) {
            files.push_back({name, 0, 0});
            continue;
        }
        std::error_code fileError;
        FileState state{name, fs::file_size(entry.path(), fileError), 0};
        auto changed = fs::last_write_time(entry.path(), fileError);
        state.changed = std::int64_t(changed.time_since_epoch().count());
        if (!fileError) {
            files.push_back(std::move(state));
        }
    }
    std::sort(files.begin(), files.end(),
              [](const FileState& a, const FileState& b) { return a.name < b.name; });
    return files;
}

bool StoryWatch::look() {
    scene::StoryScene* s = runningStory(pack_, story_);
    if (!s || s->pageChangeMode() != scene::StoryScene::PageChangeNone) {
        return false;
    }
    int page = s->currentPage();
    auto now = pageFiles(page);
    if (page != page_) {
        // A new page (the first, or the reader turned it): as it was opened.
        page_ = page;
        shown_ = now;
        lastLook_ = std::move(now);
        return false;
    }
    bool settled = now == lastLook_;
    lastLook_ = now;
    if (!settled || now == shown_) {
        return false;
    }
    reload(page);
    return true;
}

void StoryWatch::reload(int page) {
    std::string error;
    shown_ = lastLook_;
    if (!preview_.prepare(dir_, pack_, story_, page, &error)) {
        // Say so and keep the page on screen: the author's next save is looked at again.
        engine::log("story preview: cannot reload page %d: %s", page, error.c_str());
        return;
    }
    engine::Ptr<engine::Scene> next = preview_.scene();
    if (!next) {
        engine::log("story preview: cannot reload page %d: the story scene did not open", page);
        return;
    }
    ++reloads_;
    engine::log("story preview: reloaded page %d after a change", page);
    engine::Director::instance().replaceScene(next);
}

} // namespace host
