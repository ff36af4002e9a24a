#pragma once

#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Scene.h"
#include "layer/dialog/BlackLayer.h"
#include "layer/dialog/ConnectingAnimationLayer.h"
#include "layer/dialog/ErrorMessageLayer.h"
#include "layer/dialog/YesNoLayer.h"

namespace engine {
class Label;
class Sprite;
} // namespace engine

namespace host {

// The host's own demonstration: a picture, a character that bobs, a greeting in Japanese
// and English, a start button that makes the character jump, and a button for each of the
// application's dialogs. Shows that pictures, text, actions, touches and sound work in
// whichever backend runs.
class DemoScene : public engine::Layer,
                  public layer::ErrorMessageLayerDelegate,
                  public layer::YesNoLayerDelegate,
                  public layer::BlackLayerDelegate {
public:
    static engine::Ptr<engine::Scene> scene(bool japanese);
    bool initWithLanguage(bool japanese);
    void onEnterTransitionDidFinish() override;

    // Presses of the start button so far.
    int presses() const { return presses_; }

    void errorMessageLayerCallbackOk(int kind) override;
    void errorMessageLayerCallbackNo(int kind) override;
    void yesNoLayerCallbackYes(int kind) override;
    void yesNoLayerCallbackNo(int kind) override;
    void blackLayerCallbackDidFinish(layer::BlackLayer::TYPE type) override;

private:
    void onStart();
    void addDialogButtons();
    // The demonstration's own buttons answer only while no dialog is up.
    void setFocus(bool focus);

    engine::Ptr<engine::Sprite> peach_;
    engine::Ptr<engine::Menu> menu_;
    engine::Ptr<layer::ErrorMessageLayer> error_;
    engine::Ptr<layer::YesNoLayer> question_;
    engine::Ptr<layer::BlackLayer> black_;
    engine::Ptr<layer::ConnectingAnimationLayer> loading_;
    int presses_ = 0;
};

} // namespace host
