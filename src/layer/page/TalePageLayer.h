#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/LayerColor.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"
#include "engine/Types.h"
#include "layer/page/TaleScriptEvent.h"
#include "layer/seal/SealSequenceLayer.h"

namespace general {
class MyTouchInfo;
}
namespace sprite {
class TaleObject;
class TaleTextWindow;
} // namespace sprite

namespace layer {

class FallEffect;

// What the page asks of the story scene that shows it. Operations in slot order.
class TalePageLayerDelegate {
public:
    virtual ~TalePageLayerDelegate() = default;
    // The page's script reached its page end (command 6): the page waits for the next one.
    virtual void informTalePageLayerSetWaitNextPage() = 0;
    // Show or hide the button that ends touch mode.
    virtual void requestDispTouchModeEndButton(bool show) = 0;
    virtual void requestDispTypeTouchModeEndButton(int type) = 0;
    // Sticker editing on the page has ended.
    virtual void informSealEditFinished() = 0;
    // The auto-play switch may be used (script mode) or not (touch mode).
    virtual void requestSetValidAutoPlayButton(bool valid) = 0;
    // The screen fade layer: 1 shown opaque, 2 shown transparent; its opacity (0-255); gone.
    virtual void requestFadeLayerSet(int kind) = 0;
    virtual void requestFadeLayerSetOpacity(float opacity) = 0;
    virtual void requestFadeLayerRemove() = 0;
    // Story flags are the scene's. Each check is answered, before it returns, through
    // TalePageLayer::returnCheckTaleFlgFromStoryScene with the same event id and command.
    // For And and Or the flag ids are command[3] onwards.
    virtual void requestCheckTaleFlg(int eventID, int flagID, const TaleCommand& command) = 0;
    virtual void requestCheckTaleFlgAnd(int eventID, const TaleCommand& command) = 0;
    virtual void requestCheckTaleFlgOr(int eventID, const TaleCommand& command) = 0;
    virtual void requestSetTaleFlg(int flagID, bool value) = 0;
    // Narration of a text block; the scene reports its state with
    // TalePageLayer::setReadTextStatusFromStoryScene (1 playing, 2 finished or stopped).
    virtual void requestPlayReadTextVoice(int pageID, int textNumber) = 0;
    virtual void requestStopReadTextVoice() = 0;
    virtual void requestPlayBGM(int number, bool loop, float fadeSeconds, bool restart,
                                double loopTime) = 0;
    virtual void requestStopBGM(float fadeSeconds) = 0;
    virtual void requestPlaySE(int number) = 0;
    virtual void requestStopSE() = 0;
};

// One story page on the screen: its picture, its objects on the object stage, the falling
// effect, the text window, and the interpreter of its event script.
//
// Events run side by side, each by at most one command step per frame, in the order in
// which they were started (the running event cue). In touch mode the reader's finger also
// moves the objects, and objects start their short touch-action events, which run to
// their end within the frame (the object event cue).
//
// Control modes: 0 stopped (page set up, not started), 1 script, 2 touch (script and
// touches on objects), 3 waiting for the next page (nothing runs).
//
// The layer does not take touches from the dispatcher itself: the story scene hands it
// the touches of the page (ccTouchBegan, ccTouchMoved, ccTouchEnded).
//
// Children (tag, z-order): page picture (1, 0), "page_slide.png" (2, 0), object stage
// (3, 1), falling effect (4, 2), text layer (6, 4) holding the text window (1, 1).
class TalePageLayer : public engine::LayerColor,
                      public TaleScriptEventDelegate,
                      public SealSequenceLayerDelegate {
public:
    enum ControlMode : int {
        ControlModeStopped = 0,
        ControlModeScript = 1,
        ControlModeTouch = 2,
        ControlModeWaitNextPage = 3,
    };
    enum ChildTag : int {
        kTagPagePicture = 1,
        kTagPageSlide = 2,
        kTagObjectStage = 3,
        kTagFallEffect = 4,
        kTagSealSequence = 5, // the page slide has tag 2 already
        kTagTextLayer = 6,
        kTagTextWindow = 1, // in the text layer
    };
    static constexpr int kPageFlagCount = 256;
    static constexpr int kPageParamCount = 4;
    // A touch-action event that has not finished after this many steps within one frame is
    // taken to be one that cannot finish by itself (it waits for a tap, a text, the page
    // end or has an unknown command): it is ended there and logged. 10,000 steps cover
    // timed commands of more than five minutes at 30 frames per second.
    static constexpr int kMaxTouchActionStepsPerFrame = 10000;

    static engine::Ptr<TalePageLayer> create();
    ~TalePageLayer() override;

    // Own virtual operations, in order (update and init override the engine's).
    void update(float dt) override;
    bool init() override;
    void runCommandCallback(int eventID, float clock, const TaleCommand& command,
                            bool firstStep) override;
    void sealSequenceLayerCallbackComplete() override;

    // Not owned.
    void setDelegate(TalePageLayerDelegate* delegate) { delegate_ = delegate; }
    TalePageLayerDelegate* getDelegate() const { return delegate_; }

    // ---- page set-up ----------------------------------------------------------------
    // Sets up page `pageID` of the story (pack, story): picture, script, texts, objects,
    // fresh flags and parameters, voice status 0, control mode 0. Returns 0.
    int setPageData(int packID, int taleID, int pageID);
    void loadScriptData(int packID, int taleID, int pageID);
    void loadTextData(int packID, int taleID, int pageID);
    void loadObjectData(int packID, int taleID, int pageID);

    // ---- running --------------------------------------------------------------------
    // Starts event 0 in script mode and the per-frame update.
    void startPage();
    // Stops the per-frame update (the control mode stays), the voice and the effect.
    void stopPage();
    void runScript(float dt);

    void addEventToEventCue(int eventID);
    void removeEventFromEventCue(int eventID);
    TaleScriptEvent* getEventFromEventDataArrayWithEventID(int eventID) const;
    int getEventCueIndexFromRunningEventCueWithEventID(int eventID) const;

    void setPageControlMode(int mode);
    // The touch-mode end button: only in touch mode.
    void callTouchFreeModeEnd();
    // The story scene's answer to commands 12, 16 and 17 of event `eventID`.
    void returnCheckTaleFlgFromStoryScene(int eventID, const TaleCommand& command, bool value);
    void setAutoPlayFlg(bool autoPlay);
    void setReadTextStatusFromStoryScene(int status);

    int getPageControlMode() const { return controlMode_; }
    int getNowSetPageID() const { return pageID_; }
    int getNowSetPackID() const { return packID_; }
    int getNowSetTaleID() const { return taleID_; }
    int getReatTextVoiceStatus() const { return voiceStatus_; }
    bool getAutoPlayFlg() const { return autoPlay_; }
    bool getTapFlg() const { return tapFlag_; }
    int getTouchModeEndEventID() const { return touchModeEndEventID_; }
    // Flags 1-256 and parameters 1-4; others read false or 0.
    bool getPageFlg(int flagID) const;
    float getPageParam(int paramID) const;

    sprite::TaleObject* getObjectFromObjectArrayWithObjectID(int objectID) const;
    const std::vector<engine::Ptr<sprite::TaleObject>>& getObjectDataArray() const {
        return objects_;
    }
    const std::vector<engine::Ptr<TaleScriptEvent>>& getEventDataArray() const { return events_; }
    const std::vector<int>& getRunningEventCue() const { return runningEventCue_; }
    const std::vector<std::string>& getTextDataArray() const { return texts_; }

    // ---- display --------------------------------------------------------------------
    void setObjectStageSizeAndPos();
    // Pauses (resumes) the layer, the text window and the falling effect, and hides
    // (shows) the text layer.
    void pausePage();
    void resumePage();
    // Hides the text window and stops the falling effect.
    void clearPageStatus();
    // Opens the page's sticker list, then its sticker editing (see "stickers" below).
    void callSealLayer();
    SealSequenceLayer* sealSequenceLayer() const;
    // 12 on resolution classes 0 and 1, 28 on the others.
    static float getTalePageShadowWidth();

    engine::LayerColor* getObjectStage() const { return objectStage_.get(); }
    engine::LayerColor* getTextLayer() const { return textLayer_.get(); }
    sprite::TaleTextWindow* getTextWindow() const { return textWindow_.get(); }
    FallEffect* getFallEffect() const { return fallEffect_.get(); }

    // ---- touches --------------------------------------------------------------------
    // Touch locations are design points; they are converted to the layer's own space.
    // Every touch is taken.
    // What a released tap on the page does in script mode (the keyboard's Enter and Space).
    void tapText();
    bool ccTouchBegan(engine::Touch* touch);
    void ccTouchMoved(engine::Touch* touch);
    void ccTouchEnded(engine::Touch* touch);
    // When touch dispatch is switched on for the layer, touches take the same way.
    bool onTouchBegan(engine::Touch* touch) override { return ccTouchBegan(touch); }
    void onTouchMoved(engine::Touch* touch) override { ccTouchMoved(touch); }
    void onTouchEnded(engine::Touch* touch) override { ccTouchEnded(touch); }

    // The object hit by the touch's current point (highest z-order; the later one in the
    // object list among equals), or 0.
    int getTouchTargetObject(general::MyTouchInfo* touchInfo) const;
    void touchStartedObject(int objectID, general::MyTouchInfo* touchInfo);
    void touchMovedObject(int objectID, general::MyTouchInfo* touchInfo);
    void touchEndedObject(int objectID, general::MyTouchInfo* touchInfo);
    // index 0 touch, 1 move, 2 release.
    void checkTouchActionEventAddition(int objectID, int index);
    void addEventToObjectEventCue(int eventID);
    void removeEventFromObjectEventCue(int eventID);
    int getIndexFromRunningObjectEventCueWithEventID(int eventID) const;
    void runObjectTouchActionEvent(float dt);
    const std::vector<int>& getObjectEventCue() const { return objectEventCue_; }
    int getTouchTarget() const { return touchTarget_; }
    general::MyTouchInfo* getTouchInfo() const { return touchInfo_.get(); }

    // Drag geometry, in the object stage's (bottom-up) space.
    static float changeRateStraightMove(engine::Vec2 p0, engine::Vec2 p1, int axis);
    static engine::Vec2 touchActionStraightMove(engine::Vec2 p0, engine::Vec2 p1,
                                                engine::Vec2 target, float rate, int axis);
    static float moveRateCurveMove(engine::Vec2 p0, engine::Vec2 p1, engine::Vec2 distance,
                                   int axis);
    static engine::Vec2 touchActionCurveMove(engine::Vec2 p0, engine::Vec2 p1, engine::Vec2 control,
                                             float rate);
    // Degrees (positive clockwise) the touch turned about `center` (stage space) in its
    // latest step; direction 1 keeps only clockwise, 2 only anticlockwise turns.
    float getDegreeRotation(int direction, general::MyTouchInfo* touchInfo,
                            engine::Vec2 center) const;

public:
    TalePageLayer();

private:
    // ---- commands (TalePageLayerCommands.cpp) ---------------------------------------
    using Command = TaleCommand;
    // The object a command names; none (and the command ended) when it is not on the page.
    sprite::TaleObject* commandObject(TaleScriptEvent* event, const Command& c) const;
    void runCommandWait(TaleScriptEvent* event, float t, const Command& c);
    void runCommandCallEvent(TaleScriptEvent* event, const Command& c);
    void runCommandGoTouchMode(TaleScriptEvent* event, const Command& c);
    void runCommandCallTouchModeEnd(TaleScriptEvent* event);
    void runCommandPageEnd(TaleScriptEvent* event);
    void runCommandSetDispTypeTouchModeEndButton(TaleScriptEvent* event, const Command& c);
    void runCommandCheckAutoPlay(TaleScriptEvent* event, const Command& c);
    void runCommandCheckFlg(TaleScriptEvent* event, const Command& c);
    void runCommandCheckTaleFlg(TaleScriptEvent* event, const Command& c);
    void runCommandCheckParam(TaleScriptEvent* event, const Command& c);
    void runCommandCheckFlgAnd(TaleScriptEvent* event, const Command& c);
    void runCommandCheckFlgOr(TaleScriptEvent* event, const Command& c);
    void runCommandCheckTaleFlgAnd(TaleScriptEvent* event, const Command& c);
    void runCommandCheckTaleFlgOr(TaleScriptEvent* event, const Command& c);
    void runCommandSetFlg(TaleScriptEvent* event, const Command& c);
    void runCommandSetTaleFlg(TaleScriptEvent* event, const Command& c);
    void runCommandSetParam(TaleScriptEvent* event, const Command& c);
    void runCommandCountUpParam(TaleScriptEvent* event, const Command& c);
    void runCommandCountDownParam(TaleScriptEvent* event, const Command& c);
    void runCommandFadeInScreen(TaleScriptEvent* event, float t, const Command& c, bool first);
    void runCommandFadeOutScreen(TaleScriptEvent* event, float t, const Command& c, bool first);
    void runCommandDispWindow(TaleScriptEvent* event, const Command& c);
    void runCommandDeleteWindow(TaleScriptEvent* event);
    void runCommandDispText(TaleScriptEvent* event, const Command& c, bool first);
    void runCommandSetObjImg(TaleScriptEvent* event, const Command& c);
    void runCommandDispObj(TaleScriptEvent* event, float t, const Command& c, bool first);
    void runCommandDeleteObj(TaleScriptEvent* event, float t, const Command& c, bool first);
    void runCommandMoveObj(TaleScriptEvent* event, float t, const Command& c);
    void runCommandRotateObj(TaleScriptEvent* event, float t, const Command& c);
    void runCommandMoveBezierCurveObj(TaleScriptEvent* event, float t, const Command& c);
    void runCommandChangeScaleObj(TaleScriptEvent* event, float t, const Command& c);
    void runCommandSetInitPosObj(TaleScriptEvent* event, const Command& c);
    void runCommandSetInitImgObj(TaleScriptEvent* event, const Command& c);
    void runCommandSetTouchValidObj(TaleScriptEvent* event, const Command& c);
    void runCommandSetZOrderObj(TaleScriptEvent* event, const Command& c);
    void runCommandChangeOpacityObj(TaleScriptEvent* event, float t, const Command& c);
    void runCommandCheckObjArea(TaleScriptEvent* event, const Command& c);
    void runCommandCheckObjTapNum(TaleScriptEvent* event, const Command& c);
    void runCommandCheckObjSwipeDirection(TaleScriptEvent* event, const Command& c);
    void runCommandCheckObjRotate(TaleScriptEvent* event, const Command& c);
    void runCommandCheckObjAmountOfRotation(TaleScriptEvent* event, const Command& c);
    void runCommandClearObjTapNum(TaleScriptEvent* event, const Command& c);
    void runCommandClearObjAmountOfRotation(TaleScriptEvent* event, const Command& c);
    void runCommandClearObjSwipeDirection(TaleScriptEvent* event, const Command& c);
    void runCommandPlayBGM(TaleScriptEvent* event, const Command& c);
    void runCommandStopBGM(TaleScriptEvent* event, const Command& c);
    void runCommandPlaySE(TaleScriptEvent* event, const Command& c);
    void runCommandStopSE(TaleScriptEvent* event);
    void runCommandPlayAsEffectSnowfall(TaleScriptEvent* event, const Command& c);
    void runCommandStopAsEffectSnowfall(TaleScriptEvent* event);

    // Starts an event of a condition: ids below 0 are none (commands 10-17).
    void startConditionEvent(int eventID);
    // Starts an event of an object condition: -1 is none (commands 61-65).
    void startObjectConditionEvent(int eventID);

    // ---- stickers --------------------------------------------------------------------
    // The sticker sequence layer is a child whose delegate is this page: it shows the
    // page's stickers over the objects and under the falling effect and the text; while the
    // child edits them it is raised above everything of the page, so the list and the edit
    // buttons are never covered by the text window.
    void loadSealArrangement(int packID, int taleID, int pageID);
    void createSealSequenceLayer();

    void replaceTextWindow();

    TalePageLayerDelegate* delegate_ = nullptr; // not owned: the story scene

    // Interpreter state.
    std::vector<engine::Ptr<TaleScriptEvent>> events_;    // every event of the page, file order
    std::vector<int> runningEventCue_;                    // running events, in order of start
    std::vector<int> objectEventCue_;                     // touch-action events waiting to run
    std::array<bool, kPageFlagCount + 1> pageFlags_{};    // 1-256; index 0 unused
    std::array<float, kPageParamCount + 1> pageParams_{}; // 1-4; index 0 unused
    int controlMode_ = ControlModeStopped;
    bool autoPlay_ = false;
    bool tapFlag_ = false;         // a tap since the last frame (always, in auto-play)
    int touchModeEndEventID_ = -1; // started when touch mode ends; -1 none
    int voiceStatus_ = 0;          // 0 none, 1 playing, 2 finished or stopped
    int packID_ = 0;
    int taleID_ = 0;
    int pageID_ = 0;
    // Bumped by every page set-up, so that a frame step that finds the page replaced under
    // it (a delegate set up the next page) stops touching the old page's state.
    unsigned pageSerial_ = 0;

    std::vector<std::string> texts_;                       // text blocks, from 1
    std::vector<engine::Ptr<sprite::TaleObject>> objects_; // object tag order

    // Children.
    engine::Ptr<engine::LayerColor> objectStage_;
    engine::Ptr<FallEffect> fallEffect_;
    engine::Ptr<engine::LayerColor> textLayer_;
    engine::Ptr<sprite::TaleTextWindow> textWindow_;

    // Touch state.
    engine::Ptr<general::MyTouchInfo> touchInfo_;
    int touchTarget_ = 0; // object id touched in touch mode; 0 none
};

} // namespace layer
