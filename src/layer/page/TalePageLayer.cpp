/*
 * Runs one story page: its picture, objects, text window, falling effect and stickers, driven by
 * events read from the page's script. setPageData loads the page and leaves it stopped; startPage
 * then cues event 0, and update steps the cued events frame by frame. A delegate may set up
 * another page in the middle of a step, so pageSerial_ is raised on each set-up and a running
 * frame compares it to know when to leave. The control mode decides whether the script runs alone
 * or after the touch actions.
 */
#include "layer/page/TalePageLayer.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/Log.h"
#include "general/MyTouchInfo.h"
#include "general/Screen.h"
#include "layer/page/FallEffect.h"
#include "general/StoryDataFile.h"
#include "platform/PlatformInterface1.h"
#include "sprite/TaleObject.h"
#include "sprite/TaleTextWindow.h"

namespace layer {

using general::StoryDataFile;

TalePageLayer::TalePageLayer() = default;

TalePageLayer::~TalePageLayer() = default;

engine::Ptr<TalePageLayer> TalePageLayer::create() {
    return engine::makeInitialized<TalePageLayer>();
}

bool TalePageLayer::init() {
    engine::Size win = engine::Director::instance().getWinSize();
    if (!initWithColor(engine::Color4B(128, 128, 128, 255), win.width, win.height)) {
        return false;
    }
    // The story scene hands the page its touches; the dispatcher never does.
    setTouchMode(TouchMode::OneByOne);
    setTouchEnabled(false);

    touchInfo_ = general::MyTouchInfo::create();

    // The page's shadow, waiting just outside the right edge for the page to slide.
    if (engine::Ptr<engine::Sprite> slide = engine::Sprite::create("page_slide.png")) {
        engine::Size size = getContentSize();
        float half = slide->getContentSize().width / 2;
        // Half the picture's width past the edge leaves its left side just touching the page's
        // right edge. For resolution class 0 on a frame wider than 480 the left side stands at 524
        // instead.
        engine::Vec2 pos(size.width + half, size.height / 2);
        if (PlatformInterface1::resolution() == 0 &&
            engine::Director::instance().getFrameSize().width > 480) {
            pos = engine::Vec2(half + 524, size.height / 2);
        }
        slide->setPosition(pos);
        addChild(slide, 0, kTagPageSlide);
    }

    objectStage_ = engine::LayerColor::create(engine::Color4B(255, 255, 255, 0));
    if (!objectStage_) {
        return false;
    }
    addChild(objectStage_, 1, kTagObjectStage);
    setObjectStageSizeAndPos();

    // A failure here doesn't fail init, unlike one of the object stage, the falling effect or the
    // text window: the page goes on without stickers.
    createSealSequenceLayer();

    fallEffect_ = FallEffect::create();
    if (!fallEffect_) {
        return false;
    }
    addChild(fallEffect_, 2, kTagFallEffect);

    textLayer_ = engine::LayerColor::create(engine::Color4B(255, 255, 255, 0));
    if (!textLayer_) {
        return false;
    }
    addChild(textLayer_, 4, kTagTextLayer);
    replaceTextWindow();
    return textWindow_ != nullptr;
}

void TalePageLayer::replaceTextWindow() {
    // The window reads the kanji mode when it is made, so every page gets a fresh one and
    // a change of the setting shows from the next page on.
    if (textWindow_) {
        textWindow_->removeFromParent(true);
        // Dropped before the new one is made, so that a failure leaves null, which the other
        // methods test for, and not a detached window.
        textWindow_.reset();
    }
    textWindow_ = sprite::TaleTextWindow::create();
    if (!textWindow_) {
        return;
    }
    textWindow_->setVisible(false);
    textWindow_->setAutoPlayFlg(autoPlay_);
    textLayer_->addChild(textWindow_, 1, kTagTextWindow);
}

void TalePageLayer::setObjectStageSizeAndPos() {
    engine::Rect stage = general::getTaleObjectStageLayerRect();
    objectStage_->setContentSize(stage.size);
    objectStage_->setPosition(stage.origin);
}

// ---- page set-up ------------------------------------------------------------------------

int TalePageLayer::setPageData(int packID, int taleID, int pageID) {
    // Tells a frame still running further up the call stack that its events are gone; update and
    // runScript compare this number and leave.
    ++pageSerial_;
    packID_ = packID;
    taleID_ = taleID;
    pageID_ = pageID;
    // The cue holds bare event ids, which would name other events in the new script.
    runningEventCue_.clear();
    objectEventCue_.clear();

    // The old picture goes before the new one is tried, so a page whose picture can't be loaded
    // doesn't keep showing the last one.
    removeChildByTag(kTagPagePicture, true);
    std::string picture =
        StoryDataFile::pathForFileName(StoryDataFile::pagePictureFileName(packID, taleID, pageID));
    if (engine::Ptr<engine::Sprite> page = engine::Sprite::createUncached(picture)) {
        engine::Size win = engine::Director::instance().getWinSize();
        page->setPosition(win.width / 2, win.height / 2);
        addChild(page, 0, kTagPagePicture);
    }

    loadScriptData(packID, taleID, pageID);
    replaceTextWindow();
    loadTextData(packID, taleID, pageID);
    loadObjectData(packID, taleID, pageID);

    pageFlags_.fill(false);
    pageParams_.fill(0.0f);

    loadSealArrangement(packID, taleID, pageID);

    voiceStatus_ = 0;
    // Set directly and not through setPageControlMode, so the delegate gets no request about the
    // auto play button until startPage.
    controlMode_ = ControlModeStopped;
    return 0;
}

void TalePageLayer::loadScriptData(int packID, int taleID, int pageID) {
    for (const auto& event : events_) {
        // An event may outlive this list, as runScript holds a reference to the one it is
        // stepping; without its delegate it can no longer call back into the page that way.
        event->setDelegate(nullptr);
    }
    events_.clear();
    std::vector<StoryDataFile::Fields> lines = StoryDataFile::readScript(packID, taleID, pageID);
    for (const StoryDataFile::Fields& fields : lines) {
        // Field 0 is the event's id and each later field is one command, itself split into values:
        // a line of four fields makes an event with three commands.
        int eventID = StoryDataFile::intAt(fields, 0);
        std::vector<TaleCommand> commands;
        for (size_t i = 1; i < fields.size(); ++i) {
            commands.push_back(StoryDataFile::splitValues(fields[i]));
        }
        if (engine::Ptr<TaleScriptEvent> event =
                TaleScriptEvent::create(eventID, std::move(commands), this)) {
            events_.push_back(event);
        }
    }
    engine::log("pageEventDataArray count is %d", int(lines.size()));
}

void TalePageLayer::loadTextData(int packID, int taleID, int pageID) {
    texts_.clear();
    texts_ = StoryDataFile::readTexts(packID, taleID, pageID, StoryDataFile::currentTextVariant());
}

void TalePageLayer::loadObjectData(int packID, int taleID, int pageID) {
    for (const auto& object : objects_) {
        object->removeFromParent(true);
    }
    objects_.clear();
    std::vector<StoryDataFile::Fields> lines =
        StoryDataFile::readObjectList(packID, taleID, pageID);
    int tag = 0;
    for (const StoryDataFile::Fields& fields : lines) {
        // Counts lines, not objects: if the second of three lines makes no object, the third still
        // gets tag 3.
        ++tag;
        engine::Ptr<sprite::TaleObject> object =
            sprite::TaleObject::create(packID, taleID, pageID, fields);
        if (!object) {
            continue;
        }
        objectStage_->addChild(object, object->getObjectZOrder(), tag);
        objects_.push_back(object);
    }
    engine::log("taleObjectDataArray count is %d", int(lines.size()));
}

// ---- running ----------------------------------------------------------------------------

void TalePageLayer::startPage() {
    runningEventCue_.clear();
    objectEventCue_.clear();
    touchModeEndEventID_ = -1;
    // Event 0 is the page's entry point. The switch to script mode that follows clears the object
    // cue but not the running one, so event 0 stays queued.
    addEventToEventCue(0);
    setPageControlMode(ControlModeScript);
    scheduleUpdate();
}

void TalePageLayer::stopPage() {
    unscheduleUpdate();
    // The voice is stopped only in status 1, while the sound effects are stopped whatever the
    // status.
    if (voiceStatus_ == 1 && delegate_) {
        delegate_->requestStopReadTextVoice();
    }
    if (delegate_) {
        delegate_->requestStopSE();
    }
}

void TalePageLayer::update(float dt) {
    if (controlMode_ == ControlModeTouch) {
        unsigned serial = pageSerial_;
        runObjectTouchActionEvent(dt);
        if (serial != pageSerial_) {
            return; // another page was set up meanwhile: it starts with the next frame
        }
    }
    // The mode is read again here in case the touch step changed it.
    if (controlMode_ == ControlModeScript || controlMode_ == ControlModeTouch) {
        // Auto play counts as a tap on every frame. Clearing the flag after the script makes a tap
        // last for one script step at most.
        if (autoPlay_) {
            tapFlag_ = true;
        }
        runScript(dt);
        tapFlag_ = false;
    }
}

void TalePageLayer::runScript(float dt) {
    unsigned serial = pageSerial_;
    // Events started during this frame join the cue but are stepped from the next frame.
    std::vector<int> cue = runningEventCue_;
    std::vector<int> finished;
    for (int eventID : cue) {
        // The counted reference keeps the event alive if runEvent leads to setPageData, which
        // empties events_.
        engine::Ptr<TaleScriptEvent> event(getEventFromEventDataArrayWithEventID(eventID));
        if (!event) {
            continue;
        }
        if (event->runEvent(dt)) {
            finished.push_back(eventID);
        }
        if (serial != pageSerial_) {
            // A delegate set up another page: the old events and their cue are gone.
            return;
        }
    }
    // Removal waits until the loop is over. With the cue 0, 3, 5, if 3 ends and cues 7, the cue
    // grows to 0, 3, 5, 7 and then shrinks to 0, 5, 7. Until then 3 still counts as queued, so
    // cueing it again in the same frame is refused.
    for (int eventID : finished) {
        removeEventFromEventCue(eventID);
    }
}

void TalePageLayer::addEventToEventCue(int eventID) {
    TaleScriptEvent* event = getEventFromEventDataArrayWithEventID(eventID);
    if (!event) {
        engine::log("Add Cue : eventID[%d] This Event is NotFound !!", eventID);
        return;
    }
    if (getEventCueIndexFromRunningEventCueWithEventID(eventID) >= 0) {
        engine::log("Add Cue : eventID[%d] This Event is Already added to Cue !!", eventID);
        return;
    }
    runningEventCue_.push_back(eventID);
    engine::log("runningEvent Num is %d", int(runningEventCue_.size()));
    event->setStartEvent();
}

void TalePageLayer::removeEventFromEventCue(int eventID) {
    if (!getEventFromEventDataArrayWithEventID(eventID)) {
        engine::log("Remove Cue : eventID[%d] This Event is NotFound !!", eventID);
        return;
    }
    int index = getEventCueIndexFromRunningEventCueWithEventID(eventID);
    if (index < 0) {
        engine::log("Remove Cue :  eventID[%d] This Event is Already NotFound to Cue !!", eventID);
        return;
    }
    runningEventCue_.erase(runningEventCue_.begin() + index);
}

// The first match wins if a script repeats an id. The pointer carries no ownership: loadScriptData
// empties the list, so a caller that may set up a page must take a reference.
TaleScriptEvent* TalePageLayer::getEventFromEventDataArrayWithEventID(int eventID) const {
    for (const auto& event : events_) {
        if (event->getEventID() == eventID) {
            return event.get();
        }
    }
    return nullptr;
}

int TalePageLayer::getEventCueIndexFromRunningEventCueWithEventID(int eventID) const {
    for (size_t i = 0; i < runningEventCue_.size(); ++i) {
        if (runningEventCue_[i] == eventID) {
            return int(i);
        }
    }
    return -1;
}

void TalePageLayer::setPageControlMode(int mode) {
    controlMode_ = mode;
    switch (mode) {
    case ControlModeScript:
        // A tap left over from the previous mode must not count in the new one.
        tapFlag_ = false;
        touchModeEndEventID_ = -1;
        objectEventCue_.clear();
        if (delegate_) {
            delegate_->requestSetValidAutoPlayButton(true);
        }
        break;
    case ControlModeTouch:
        tapFlag_ = false;
        objectEventCue_.clear();
        if (delegate_) {
            delegate_->requestSetValidAutoPlayButton(false);
        }
        break;
    default:
        break;
    }
}

void TalePageLayer::callTouchFreeModeEnd() {
    if (controlMode_ != ControlModeTouch) {
        return;
    }
    if (touchModeEndEventID_ != -1) {
        // Has to come before the switch to script mode, which sets touchModeEndEventID_ back to
        // -1, the value for no closing event.
        addEventToEventCue(touchModeEndEventID_);
    }
    if (delegate_) {
        delegate_->requestDispTouchModeEndButton(false);
    }
    setPageControlMode(ControlModeScript);
}

void TalePageLayer::setAutoPlayFlg(bool autoPlay) {
    // Kept here as well as in the window, since replaceTextWindow hands it to each new one.
    autoPlay_ = autoPlay;
    if (textWindow_) {
        textWindow_->setAutoPlayFlg(autoPlay);
    }
}

void TalePageLayer::setReadTextStatusFromStoryScene(int status) {
    voiceStatus_ = status;
}

bool TalePageLayer::getPageFlg(int flagID) const {
    // Ids run from 1 to kPageFlagCount and index the array directly, so slot 0 can't be read here;
    // an id outside the range reads as false.
    if (flagID < 1 || flagID > kPageFlagCount) {
        return false;
    }
    return pageFlags_[size_t(flagID)];
}

float TalePageLayer::getPageParam(int paramID) const {
    if (paramID < 1 || paramID > kPageParamCount) {
        return 0;
    }
    return pageParams_[size_t(paramID)];
}

sprite::TaleObject* TalePageLayer::getObjectFromObjectArrayWithObjectID(int objectID) const {
    for (const auto& object : objects_) {
        if (object->getObjectID() == objectID) {
            return object.get();
        }
    }
    return nullptr;
}

// ---- display ----------------------------------------------------------------------------

void TalePageLayer::pausePage() {
    pause();
    // The window may be null after a failed replacement, while the falling effect and the text
    // layer exist once init has succeeded.
    if (textWindow_) {
        textWindow_->pause();
    }
    fallEffect_->pause();
    textLayer_->setVisible(false);
}

void TalePageLayer::resumePage() {
    resume();
    if (textWindow_) {
        textWindow_->resume();
    }
    fallEffect_->resume();
    textLayer_->setVisible(true);
}

void TalePageLayer::clearPageStatus() {
    // Objects, events and page flags are left alone here; setPageData replaces them.
    if (textWindow_) {
        textWindow_->setDispWindow(false);
    }
    fallEffect_->resetData();
}

float TalePageLayer::getTalePageShadowWidth() {
    int resolution = PlatformInterface1::resolution();
    return (resolution == 0 || resolution == 1) ? 12.0f : 28.0f;
}

// ---- stickers ---------------------------------------------------------------------------

namespace {
constexpr int kZSealSequence = 1;        // over the objects, under the falling effect
constexpr int kZSealSequenceEditing = 7; // over the text layer while the child edits
} // namespace

// Null when init could not make the layer, so the callers test the result.
SealSequenceLayer* TalePageLayer::sealSequenceLayer() const {
    return dynamic_cast<SealSequenceLayer*>(getChildByTag(kTagSealSequence));
}

void TalePageLayer::createSealSequenceLayer() {
    engine::Ptr<SealSequenceLayer> seals = SealSequenceLayer::create();
    if (!seals) {
        engine::log("TalePageLayer: no sticker sequence layer");
        return;
    }
    seals->setDelegate(this);
    addChild(seals, kZSealSequence, kTagSealSequence);
}

void TalePageLayer::loadSealArrangement(int packID, int taleID, int pageID) {
    if (SealSequenceLayer* seals = sealSequenceLayer()) {
        seals->loadArrangementOnStoryScene(packID, taleID, pageID);
    }
}

void TalePageLayer::callSealLayer() {
    SealSequenceLayer* seals = sealSequenceLayer();
    if (!seals) {
        // Nothing to edit with: the story scene's bar comes back at once.
        sealSequenceLayerCallbackComplete();
        return;
    }
    // At 7 the stickers rise above the text layer, which is at 4;
    // sealSequenceLayerCallbackComplete puts them back to 1, under the falling effect at 2.
    reorderChild(seals, kZSealSequenceEditing);
    seals->startEditMode(1, true);
}

void TalePageLayer::sealSequenceLayerCallbackComplete() {
    if (SealSequenceLayer* seals = sealSequenceLayer()) {
        reorderChild(seals, kZSealSequence);
    }
    if (delegate_) {
        delegate_->informSealEditFinished();
    }
}

} // namespace layer
