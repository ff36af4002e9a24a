/*
 * Fetches a story's files one after another and shows how far it has got. start sends the list
 * request; the answer fills the counts, dataFiles turns them into names and URLs, and a shared
 * cursor walks that list while a worker fills the shared slot. A repeating poll takes each result,
 * moves the bar and starts the next file until the list is through or a file fails; then the
 * delegate is told. The cursor holds the layer during a run, but the slot belongs to no layer, so
 * a new run may first have to wait for an abandoned run's worker.
 */
#include "layer/download/StoryDataDownloadingLayer.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "general/General.h"
#include "general/ResourceDownloadSlot.h"
#include "general/ServerRequest.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/download/StoryDataList.h"
#include "platform/PlatformInterface1.h"
#include "platform/ServerDomain.h"

namespace layer {

namespace {

// The poll is scheduled, looked up and cancelled by this one key, which is how keepPolling avoids
// a second poll on the same layer.
constexpr const char* kPollKey = "monitorDownloadThread";
constexpr float kPollInterval = 0.1f;

// The one story download of the program; main thread only, except the slot.
struct DownloadCursor {
    StoryDataDownloadingLayer* layer = nullptr; // the active layer, retained below
    // Keeps the layer alive between polls, even if its owner lets go of it during the download.
    engine::Ptr<StoryDataDownloadingLayer> hold;
    std::vector<StoryDataDownloadingLayer::DataFile> files;
    // Doubles as the index of the file to fetch: with 3 files in place, files[3] is the current
    // one.
    int finished = 0; // files in place
};

DownloadCursor& cursor() {
    static DownloadCursor* c = new DownloadCursor();
    return *c;
}

// Never destroyed: a detached worker may still write to it while the process exits.
general::ResourceDownloadSlot& slot() {
    static general::ResourceDownloadSlot* s = new general::ResourceDownloadSlot();
    return *s;
}

// Takes what printf takes, so strings go in as c_str(). The result holds at most 1023 characters;
// snprintf cuts off the rest and still terminates the buffer.
std::string format(const char* fmt, auto... args) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

// Classes 0 and 1 have the same 180 by 16 bar, 44 further right in class 1. Without a box for the
// class, init still adds the base and the bar but sets no position.
std::optional<dialog::Box> progressBox(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return dialog::Box{150, 152, 330, 168};
    case 1:
        return dialog::Box{194, 152, 374, 168};
    case 4:
        return dialog::Box{332, 368, 692, 400};
    case 6:
        return dialog::Box{438, 342, 842, 378};
    default:
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<StoryDataDownloadingLayer> StoryDataDownloadingLayer::create() {
    return engine::makeInitialized<StoryDataDownloadingLayer>();
}

// Clears the cursor only if it points here, since by now it may follow the run of another layer.
StoryDataDownloadingLayer::~StoryDataDownloadingLayer() {
    if (cursor().layer == this) {
        cursor().layer = nullptr;
    }
}

bool StoryDataDownloadingLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    std::optional<dialog::Box> box = progressBox(PlatformInterface1::resolution());
    if (engine::Ptr<engine::Sprite> base = engine::Sprite::create("progress_base.png")) {
        if (box) {
            base->setPosition(dialog::centerOf(*box));
        }
        addChild(base, kTagProgressBase, kTagProgressBase);
    }
    // If the picture cannot be loaded there is no bar child: progressBar() then gives null and
    // setProgressValue does nothing, while the download itself runs as usual.
    if (engine::Ptr<engine::Sprite> bar = engine::Sprite::create("progress_bar.png")) {
        if (engine::Ptr<engine::ProgressTimer> timer = engine::ProgressTimer::create(bar)) {
            timer->setType(engine::ProgressTimer::Type::Bar);
            timer->setPercentage(0);
            // With the midpoint at x 0 and a change rate of (1, 0), the bar grows from its left
            // edge and keeps its full height.
            timer->setMidpoint(engine::Vec2(0, 0));
            timer->setBarChangeRate(engine::Vec2(1, 0));
            if (box) {
                timer->setPosition(dialog::centerOf(*box));
            }
            addChild(timer, kTagProgressBar, kTagProgressBar);
        }
    }
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    scheduleUpdate();
    return true;
}

engine::Sprite* StoryDataDownloadingLayer::loadingSprite() const {
    return dynamic_cast<engine::Sprite*>(getChildByTag(kTagLoading));
}

engine::ProgressTimer* StoryDataDownloadingLayer::progressBar() const {
    return dynamic_cast<engine::ProgressTimer*>(getChildByTag(kTagProgressBar));
}

void StoryDataDownloadingLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (character_.built().isSameJapanese(languageId, kanjiMode)) {
        return;
    }
    // Read before the swap, because it asks about the loop of the character that is being
    // replaced.
    const bool wasAnimating = fade_.isShowing() && character_.hasLoop();
    character_.replace(*this, kTagLoading, languageId, kanjiMode, spritesVisible_, wasAnimating);
}

void StoryDataDownloadingLayer::startLoadingAnimation() {
    character_.start(loadingSprite());
}

void StoryDataDownloadingLayer::stopLoadingAnimation() {
    character_.stop(loadingSprite());
}

void StoryDataDownloadingLayer::setSpritesVisible(bool visible) {
    dialog::setNodesVisible({this, getChildByTag(kTagLoading), getChildByTag(kTagProgressBase),
                             getChildByTag(kTagProgressBar)},
                            visible);
    // Remembered for two readers: update, which hides the nodes once and not in every later frame,
    // and setUIByLanguage, which gives a replaced character the same visibility.
    spritesVisible_ = visible;
}

// Ends the poll and frees the cursor but does not stop the worker. The slot can therefore stay
// busy after this, and requestDownloadingDataIfNeeded has to wait for it in the next run. A run of
// another layer is left alone.
void StoryDataDownloadingLayer::abandonDownload() {
    if (cursor().layer == this) {
        unschedule(kPollKey);
        cursor().layer = nullptr;
        cursor().hold.reset();
    }
}

void StoryDataDownloadingLayer::start(int packId, int storyId, bool sample) {
    // A new start begins from the list request, whatever was fetched before.
    abandonDownload();
    packId_ = packId;
    storyId_ = storyId;
    sample_ = sample;
    failedForStorage_ = false;
    // Has to come before the request: onHttpRequestCompleted drops an answer that arrives while
    // the fade is not showing.
    fade_.show();
    setColor(engine::Color3B(255, 255, 255));
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    // Set back before the sprites appear, so the bar of an earlier run does not show through.
    setProgressValue(0);
    setSpritesVisible(true);
    startLoadingAnimation();
    setFocus(true);
    requestDownloadingStoryDownloadingList(packId, storyId, sample);
}

// Serves both to close the layer after a callback and to cancel a run. A cancelled run gets no
// callback, because the poll that would make it is gone. The sprites stay visible until update
// sees the fade-out end.
void StoryDataDownloadingLayer::finish() {
    abandonDownload();
    fade_.hide();
    stopLoadingAnimation();
    setFocus(false);
}

void StoryDataDownloadingLayer::setFocus(bool focus) {
    setTouchEnabled(focus);
    setKeyboardEnabled(focus); // names no button: nothing under the download takes keys
}

// Takes a share from 0 to 1, not a percentage: 0.25 sets the bar to 25.
void StoryDataDownloadingLayer::setProgressValue(float fraction) {
    if (engine::ProgressTimer* bar = progressBar()) {
        bar->setPercentage(fraction * 100.0f);
    }
}

void StoryDataDownloadingLayer::update(float dt) {
    if (fade_.step(dt) && spritesVisible_) {
        setSpritesVisible(false);
    }
    fade_.apply(*this, dialog::kVeilOpacity,
                {getChildByTag(kTagLoading), getChildByTag(kTagProgressBase),
                 getChildByTag(kTagProgressBar)});
}

// The numbers go out without padding, unlike in the file names: pack 3, story 12 as a sample asks
// for pid=3&tid=12&sam=1.
void StoryDataDownloadingLayer::requestDownloadingStoryDownloadingList(int packId, int storyId,
                                                                       bool sample) {
    // Every value is a decimal integer, so the query needs no escaping.
    std::string url = format("%s/server/getTaleDataList.cgi?pid=%d&tid=%d&sam=%d",
                             serverBaseURL().c_str(), packId, storyId, sample ? 1 : 0);
    engine::Ptr<engine::HttpRequest> request = adopt(new engine::HttpRequest());
    request->type = engine::HttpRequest::Type::Get;
    request->url = url;
    request->tag = "";
    // The callback owns a reference, so the layer lives until the answer has been handled even if
    // it was removed from the scene meanwhile.
    engine::Ptr<StoryDataDownloadingLayer> self(this);
    request->callback = [self](const engine::HttpResponse& response) {
        self->onHttpRequestCompleted(response);
    };
    engine::log("%s", url.c_str());
    engine::HttpClient::instance().send(request);
}

// The body is parsed only for a succeeded request with status 200; after any other answer the
// counts keep their old values.
void StoryDataDownloadingLayer::onHttpRequestCompleted(const engine::HttpResponse& response) {
    general::logServerAnswer(response);
    if (!fade_.isShowing()) {
        // Finished (or replaced) while the answer was on its way.
        return;
    }
    // A list cut short arrives with status 200 but not whole: it is no list at all.
    if (!response.succeeded || response.statusCode != 200 ||
        !writeStoryDataInformation(std::string(response.data.begin(), response.data.end()))) {
        // The list comes before the first file, so there are no files to remove and no poll to
        // stop here, unlike in failDownload.
        if (delegate_) {
            delegate_->storyDataDownloadingCallbackFailed();
        }
        return;
    }
    // Set before the download starts, because the log line and the progress of each file use it.
    totalDataNumber_ = calculateTotalDataNumber();
    startDownloadingData(this);
}

// Overwrites all five fields either way, so nothing of an earlier story mixes with this one.
// Moving the vectors out leaves the optional itself filled, which is why has_value() still tells
// at the end whether the parse worked.
bool StoryDataDownloadingLayer::writeStoryDataInformation(const std::string& body) {
    std::optional<StoryDataList> list = StoryDataList::parse(body);
    pageCount_ = list ? list->pageCount : 0;
    bgmCount_ = list ? list->bgmCount : 0;
    seCount_ = list ? list->seCount : 0;
    objectList_ = list ? std::move(list->objectList) : std::vector<int>();
    voiceList_ = list ? std::move(list->voiceList) : std::vector<int>();
    return list.has_value();
}

// Has to equal the number of entries dataFiles() makes, since the bar divides by it: a kind of
// file added there needs its term in StoryDataList::totalDataNumber too.
int StoryDataDownloadingLayer::calculateTotalDataNumber() const {
    StoryDataList list;
    list.pageCount = pageCount_;
    list.bgmCount = bgmCount_;
    list.seCount = seCount_;
    list.objectList = objectList_;
    list.voiceList = voiceList_;
    return list.totalDataNumber();
}

// Local names are the last part of the URL and all land in one directory, so the pack and story
// digits in them keep stories apart. Pack 1, story 5, page 2 gives Story_01_005_02_Page.jpg, below
// data/tale/1/5 and the device's folder. Pictures come from that device folder, sounds and scripts
// from folders that do not depend on the device.
std::vector<StoryDataDownloadingLayer::DataFile> StoryDataDownloadingLayer::dataFiles() const {
    std::vector<DataFile> files;
    const std::string base = serverBaseURL();
    // b and f point into base and folder, so both strings must stay unchanged until the last
    // format call below.
    const char* b = base.c_str();
    const std::string folder = general::deviceAssetFolderName();
    const char* f = folder.c_str();
    const int pk = packId_, st = storyId_;
    for (int page = 1; page <= pageCount_; ++page) {
        files.push_back({format("Story_%02d_%03d_%02d_Page.jpg", pk, st, page),
                         format("%s/data/tale/%d/%d/%s/Story_%02d_%03d_%02d_Page.jpg", b, pk, st, f,
                                pk, st, page)});
    }
    // Entry i belongs to page i + 1, and an entry of 0 adds nothing but still takes up its page:
    // {2, 0, 1} gives objects 1 and 2 of page 1 and object 1 of page 3.
    for (size_t i = 0; i < objectList_.size(); ++i) {
        const int page = static_cast<int>(i) + 1;
        for (int obj = 1; obj <= objectList_[i]; ++obj) {
            files.push_back({format("Story_%02d_%03d_%02d_%02d_Obj.png", pk, st, page, obj),
                             format("%s/data/tale/%d/%d/%s/Story_%02d_%03d_%02d_%02d_Obj.png", b,
                                    pk, st, f, pk, st, page, obj)});
        }
    }
    for (int n = 1; n <= bgmCount_; ++n) {
        files.push_back({format("Story_%02d_%03d_%02d_BGM.mp3", pk, st, n),
                         format("%s/data/tale/%d/%d/Sound/Story_%02d_%03d_%02d_BGM.mp3", b, pk, st,
                                pk, st, n)});
    }
    // The language is the outer loop, so one language is complete before the next begins. Two
    // effects come as 01_SE_01, 02_SE_01, 01_SE_02, 02_SE_02.
    for (int lang = 1; lang <= 2; ++lang) {
        for (int n = 1; n <= seCount_; ++n) {
            files.push_back({format("Story_%02d_%03d_%02d_SE_%02d.mp3", pk, st, n, lang),
                             format("%s/data/tale/%d/%d/Sound/Story_%02d_%03d_%02d_SE_%02d.mp3", b,
                                    pk, st, pk, st, n, lang)});
        }
    }
    // Both languages use the same counts from voiceList_, so an entry of 3 stands for six files.
    // The name carries page, voice and language in that order.
    for (int lang = 1; lang <= 2; ++lang) {
        for (size_t i = 0; i < voiceList_.size(); ++i) {
            const int page = static_cast<int>(i) + 1;
            for (int v = 1; v <= voiceList_[i]; ++v) {
                files.push_back(
                    {format("Story_%02d_%03d_%02d_%02d_Voice_%02d.mp3", pk, st, page, v, lang),
                     format("%s/data/tale/%d/%d/Sound/Story_%02d_%03d_%02d_%02d_Voice_%02d.mp3", b,
                            pk, st, pk, st, page, v, lang)});
            }
        }
    }
    for (int page = 1; page <= pageCount_; ++page) {
        files.push_back({format("Story_%02d_%03d_%02d_Scr.dat", pk, st, page),
                         format("%s/data/tale/%d/%d/Script/Story_%02d_%03d_%02d_Scr.dat", b, pk, st,
                                pk, st, page)});
    }
    // One file per page however many pictures it has; the Obj.png names above carry one number
    // more.
    for (int page = 1; page <= pageCount_; ++page) {
        files.push_back({format("Story_%02d_%03d_%02d_Obj.dat", pk, st, page),
                         format("%s/data/tale/%d/%d/Script/Story_%02d_%03d_%02d_Obj.dat", b, pk, st,
                                pk, st, page)});
    }
    // Three text files per page. With the page picture, Scr.dat and Obj.dat this makes six files a
    // page, the 6 in totalDataNumber.
    for (int variant = 0; variant <= 2; ++variant) {
        for (int page = 1; page <= pageCount_; ++page) {
            files.push_back({format("Story_%02d_%03d_%02d_Txt_%02d.dat", pk, st, page, variant),
                             format("%s/data/tale/%d/%d/Script/Story_%02d_%03d_%02d_Txt_%02d.dat",
                                    b, pk, st, pk, st, page, variant)});
        }
    }
    return files;
}

void StoryDataDownloadingLayer::startDownloadingData(StoryDataDownloadingLayer* layer) {
    DownloadCursor& c = cursor();
    c.layer = layer;
    c.hold = layer;
    c.files = layer->dataFiles();
    c.finished = 0;
    // The cursor was just set, so false means the list names no files. Such a run succeeds at once
    // with a full bar, and the poll's division by the total is not reached.
    if (!requestDownloadingDataIfNeeded()) {
        layer->setProgressValue(1.0f);
        // The cursor is freed before the delegate is told, so a start or finish made inside the
        // callback does not run into this run.
        c.layer = nullptr;
        c.hold.reset();
        if (layer->delegate_) {
            layer->delegate_->storyDataDownloadingCallbackSucceeded(layer->packId_, layer->storyId_,
                                                                    layer->sample_);
        }
    }
}

// The poll keeps its beat from file to file: restarting it for each file would wait up to a
// whole interval more per file.
void StoryDataDownloadingLayer::keepPolling(StoryDataDownloadingLayer& layer) {
    if (!layer.isScheduled(kPollKey)) {
        layer.schedule(monitorDownloadThread, kPollKey, kPollInterval,
                       engine::Node::kRepeatForever, kPollInterval);
    }
}

// True means a file is being fetched or waited for. False means there is no active layer or
// nothing is left, as with 3 finished of 3 files, and the callers that test it take it as the end
// of the run.
bool StoryDataDownloadingLayer::requestDownloadingDataIfNeeded() {
    DownloadCursor& c = cursor();
    if (!c.layer || c.finished >= static_cast<int>(c.files.size())) {
        return false;
    }
    const DataFile& file = c.files[c.finished];
    general::ResourceDownloadSlot& s = slot();
    // The slot may be refilled only when no worker is using it. finished does not move here, so
    // the same file is asked for again once the old worker's result has been taken.
    if (s.busy) {
        // A worker of an abandoned download is still going: the poll waits for it first.
        keepPolling(*c.layer);
        return true;
    }
    s.url = file.url;
    // Besides being the target, the path identifies the download: monitorDownloadThread compares
    // it with the file it expects.
    s.path = engine::FileUtils::instance().writablePath() + file.localName;
    engine::log("%s(%d/%d)", file.localName.c_str(), c.finished + 1, c.layer->totalDataNumber_);
    general::startResourceDownload(s);
    keepPolling(*c.layer);
    return true;
}

void StoryDataDownloadingLayer::failDownload(StoryDataDownloadingLayer& layer, bool storage) {
    DownloadCursor& c = cursor();
    // The layer is still used after hold is released below, and hold may be the last reference to
    // it.
    engine::Ptr<StoryDataDownloadingLayer> keep = c.hold;
    layer.unschedule(kPollKey);
    const std::string dir = engine::FileUtils::instance().writablePath();
    // Goes through the whole list and not just the finished files, so a partly written current
    // file goes too. For a file not fetched yet std::remove fails and nothing is logged. A file
    // left under the same name by an earlier run is removed as well.
    for (const DataFile& file : c.files) {
        const std::string path = dir + file.localName;
        if (std::remove(path.c_str()) == 0) {
            engine::log("removed %s of the unfinished download", file.localName.c_str());
        }
    }
    c.files.clear();
    c.layer = nullptr;
    c.hold.reset();
    // Stored before the callback, so the delegate can already ask failedForStorage() inside it.
    layer.failedForStorage_ = storage;
    if (storage) {
        engine::log("story download: the storage is full or cannot be written");
    }
    if (layer.delegate_) {
        layer.delegate_->storyDataDownloadingCallbackFailed();
    }
}

void StoryDataDownloadingLayer::monitorDownloadThread(float) {
    DownloadCursor& c = cursor();
    general::ResourceDownloadSlot& s = slot();
    // Must be read before takeFinishedDownload, which works on the same slot and may change the
    // flag.
    const bool wasBusy = s.busy;
    // No result yet: the poll stays scheduled and looks again at the next beat.
    if (!general::takeFinishedDownload(s)) {
        return;
    }
    StoryDataDownloadingLayer* layer = c.layer;
    if (!layer) {
        return;
    }
    if (!wasBusy) {
        return;
    }
    // Empty when no file is due, so a real path cannot match it.
    const std::string expected =
        c.finished < static_cast<int>(c.files.size())
            ? engine::FileUtils::instance().writablePath() + c.files[c.finished].localName
            : std::string();
    // The cursor may have moved to another story while the old worker ran; its result, good or
    // bad, must not count for this run. If the same story was restarted and the paths agree, the
    // result is taken as this run's own.
    if (s.path != expected) {
        // The result of an abandoned download's worker: now start our own file.
        requestDownloadingDataIfNeeded();
        return;
    }
    // hold is released further down, and the layer's members are read after that.
    engine::Ptr<StoryDataDownloadingLayer> keep = c.hold;
    if (s.result != 0) {
        // A write error on the device is told apart from a failed transfer here; both end the run.
        failDownload(*layer, s.writeError != 0);
        return;
    }
    ++c.finished;
    // Cast before dividing, as whole numbers would give 0 until the last file: 3 of 12 is 0.25.
    // The total is not 0 here, because a file has just been counted.
    layer->setProgressValue(static_cast<float>(c.finished) /
                            static_cast<float>(layer->totalDataNumber_));
    // False means that was the last file. The poll and the cursor are cleared first, so the
    // delegate may start another story from its callback.
    if (!requestDownloadingDataIfNeeded()) {
        layer->unschedule(kPollKey);
        c.layer = nullptr;
        c.hold.reset();
        if (layer->delegate_) {
            layer->delegate_->storyDataDownloadingCallbackSucceeded(layer->packId_, layer->storyId_,
                                                                    layer->sample_);
        }
    }
}

} // namespace layer
