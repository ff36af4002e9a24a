#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/LayerColor.h"
#include "engine/Scene.h"

namespace scene {

// The scenes the moving scene carries the child between.
enum MovingSceneID : int {
    SCENE_ID_TITLE = 4,
    SCENE_ID_STORY_SELECTION = 5,
    SCENE_ID_STORY = 6,
};

// A black interlude of 0.5 s between the title, the story selection and the story scene.
// It is made after the textures no node holds have been dropped, and it holds nothing
// itself, so the old scene's pictures are gone before the next scene loads its own.
class MovingScene : public engine::LayerColor {
public:
    using enum MovingSceneID;

    // Time on the black screen before the next scene is opened.
    static constexpr float kWaitSeconds = 0.5f;

    // The next scene and its parameters, read from the (from, to) pair and the parameter
    // strings. Fields that the pair does not use keep their defaults.
    struct Destination {
        int scene = 0; // SCENE_ID_*; 0 when the pair is not one the application uses
        int packID = 0;
        int storyID = 0;
        int region = 0; // region index; -1 is the whole map
        bool fromStory = false;
        bool storyCompleted = false;
        bool passThrough = false;
        bool resume = false;
        bool operator==(const Destination&) const = default;
    };
    static Destination destinationFor(int from, int to, const std::vector<std::string>& params);

    // Builds the next scene for a destination. Unset (the default): the real title, story
    // selection and story scenes. Tests set their own to watch what is asked for.
    using SceneBuilder = std::function<engine::Ptr<engine::Scene>(const Destination&)>;
    static void setSceneBuilder(SceneBuilder builder);
    static engine::Ptr<engine::Scene> buildRealScene(const Destination& destination);

    // A new engine scene with the moving layer (after dropping the unused textures).
    static engine::Ptr<engine::Scene> scene(int from, int to,
                                            const std::vector<std::string>& params);
    static engine::Ptr<MovingScene> createWithParams(int from, int to,
                                                     const std::vector<std::string>& params);
    bool initWithParams(int from, int to, const std::vector<std::string>& params);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void update(float dt) override;
    // Opens the next scene with a cross-fade (once).
    void startMoveToNextScene();

    int fromSceneID() const { return from_; }
    int toSceneID() const { return to_; }
    const std::vector<std::string>& params() const { return params_; }
    bool isStarted() const { return started_; }

public:
    MovingScene() = default;

private:
    int from_ = 0;
    int to_ = 0;
    std::vector<std::string> params_; // the caller's strings, copied
    float elapsed_ = 0;               // seconds of frames since the transition finished
    bool started_ = false;            // the next scene has been asked for
};

} // namespace scene
