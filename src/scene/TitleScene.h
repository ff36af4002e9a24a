#pragma once

#include <string>
#include <vector>

#include "app/ForegroundObserver.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Scene.h"
#include "general/Catalogue.h"
#include "layer/guide/GuideLayer.h"
#include "layer/news/NewsLayer.h"
#include "layer/point/PointPresentLayer.h"
#include "layer/seal/SealSequenceLayer.h"

namespace scene {

// The title screen: the main theme, the start button towards the map of pack 1 and the
// sticker button. Before it hands the focus to the child it shows, one at a time, the
// news and the login and invitation point presents that are pending, each announced by the
// guide character. One second after it opens (and on each return to the foreground) it
// checks whether a day has passed since the last update and, with a connection, opens the
// update scene.
class TitleScene : public engine::Layer,
                   public layer::GuideLayerDelegate,
                   public layer::NewsLayerDelegate,
                   public layer::SealSequenceLayerDelegate,
                   public layer::PointPresentLayerDelegate,
                   public ForegroundListener {
public:
    // Children, by tag.
    enum : int {
        kTagSealSequence = 1,
        kTagLoginPointPresent = 3,
        kTagInvitationPointPresent = 4,
        kTagNews = 5,
        kTagGuide = 6,
        kTagMenu = 8,
        kTagStartButton = 9,
        kTagSealButton = 10,
    };
    // The guide's kinds for the two point presents (the present layers' types).
    enum : int {
        kGuideKindLogin = 0,
        kGuideKindInvitation = 1,
    };
    static constexpr float kUpdateCheckDelay = 1.0f;   // seconds after opening
    static constexpr float kMusicStartAfter = 0.8f;    // seconds of frames, exceeded
    static constexpr float kStartingLayerDelay = 0.5f; // before a starting layer shows

    static engine::Ptr<engine::Scene> scene();
    static engine::Ptr<TitleScene> create();
    bool init() override;
    ~TitleScene() override;

    void update(float dt) override;

    // ---- buttons --------------------------------------------------------------------
    void menuStartCallback();
    void menuCallbackSeal();

    // ---- leaving --------------------------------------------------------------------
    void changeSceneToStorySelection();
    void changeSceneToUpdatingScene();
    void changeSceneToUpdatingIfNeed();
    // A day has passed since the last launching date and the host reports a connection.
    bool requestChangeSceneToUpdating();
    void informForeground() override;

    // ---- starting layers ------------------------------------------------------------
    // Schedules the next pending starting layer (news only when allowed); false when
    // nothing is pending.
    bool displayStartingLayerIfNeeded(bool allowsNews);
    void displayNewsLayer();
    void displayLoginPointPresentLayer();
    void displayInvitationPointPresentLayer();

    // ---- focus ----------------------------------------------------------------------
    void setFocus(bool focus);
    void setAllMenuTouchEnable(bool enabled);
    bool hasFocus() const { return focus_; }

    // ---- delegate operations ------------------------------------------------------------
    void sealSequenceLayerCallbackComplete() override;
    void pointPresentCallbackDone(int type) override;
    void newsLayerCallbackClose() override;
    void guideLayerCallbackDidFinish(int kind) override;

    const std::vector<general::NewsRecord>& newsList() const { return newsList_; }
    bool isMusicStarted() const { return musicStarted_; }
    float musicElapsed() const { return musicElapsed_; }

public:
    TitleScene() = default;

    layer::GuideLayer* guideLayer() const;
    // None when there was no news to show today.
    layer::NewsLayer* newsLayer() const;
    layer::SealSequenceLayer* sealSequenceLayer() const;
    layer::PointPresentLayer* pointPresentLayer(int type) const;
    engine::Menu* menu() const;

    // The localized format with its one integer argument in place of the first "%d" (the
    // format comes from a strings file, so it never reaches printf).
    static std::string formatWithPoint(const std::string& format, int point);

private:
    void layoutForResolution();
    void leaveTo(const engine::Ptr<engine::Scene>& next, const char* what);

    void startSealSequenceEditMode();
    // The point presents: shown without focus while the guide speaks, then given it.
    void startPointPresentLayer(int type);
    void focusPointPresentLayer(int type);
    void finishPointPresentLayer(int type);

    std::vector<general::NewsRecord> newsList_; // the open news of today, empty when shown
    float musicElapsed_ = 0;                    // seconds of frames since set-up
    bool musicStarted_ = false;
    bool focus_ = false;
    bool registered_ = false; // registered as a foreground observer
    bool leaving_ = false;    // a scene change has been asked for: no second one
};

} // namespace scene
