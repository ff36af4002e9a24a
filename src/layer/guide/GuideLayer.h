#pragma once

#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/LayerColor.h"
#include "engine/Sprite.h"
#include "sprite/TextLine.h"

namespace layer {

// Told when the child has tapped through the last page, with the kind given to start.
class GuideLayerDelegate {
public:
    virtual ~GuideLayerDelegate() = default;
    virtual void guideLayerCallbackDidFinish(int kind) = 0;
};

// The guide character speaking to the child in a speech bubble over a white veil. The
// text is split into pages at "<p>" and each page into lines at "<br>"; the lines are
// revealed a few pixels per frame while the mouth moves, then a blinking tap icon asks for
// a tap. A tap while revealing shows the rest of the page; a tap on a complete page goes
// to the next one, and on the last page tells the delegate. The layer takes every touch
// while it has the focus and stays as it is until the owner calls finish().
class GuideLayer : public engine::LayerColor {
public:
    // Children, by tag.
    enum : int {
        kTagBubble = 1,
        kTagTapIcon = 2,
        kTagHead = 3,
        kTagBody = 4,
        kTagAccessory = 5,
        kTagFirstTextLine = 6, // line i has tag 6 + i
    };

    static engine::Ptr<GuideLayer> create();
    bool init() override;
    ~GuideLayer() override;

    // Not owned.
    void setDelegate(GuideLayerDelegate* delegate) { delegate_ = delegate; }

    // Shows the character (head faceID, body clothID, accessory accessoryID or none for 0)
    // saying text; kind comes back in guideLayerCallbackDidFinish.
    void start(int kind, const std::string& text, int faceID, int clothID, int accessoryID);
    // Fades out and gives up the touch focus.
    void finish();
    static constexpr int kDefaultVeilOpacity = 204;
    // How far the white veil behind the guide goes: 204 unless told otherwise; 0 when the
    // guide speaks beside a layer that has its own veil (a bonus banner), which a second
    // veil would wash out.
    void setVeilOpacity(int opacity) { veilOpacity_ = opacity; }
    // Touches on or off.
    void setFocus(bool focus);

    // The text split at "<p>": every separator starts a page, empty pages count.
    static std::vector<std::string> pageTextList(const char* text);

    void setCharacterSprite(int faceID, int clothID, int accessoryID);
    void startFacialAnimation();
    void stopFacialAnimation();
    void startTapAnimation();
    void stopTapAnimation();
    // Lays out page's lines, nothing revealed yet, and starts the mouth.
    void initializeTextLines(int page);
    void removeAllTextLines();
    // One frame's reveal of the current line.
    void updateTextLineDisplaying();
    // Every line of the page shown whole; the page is then complete.
    void displayCurrentPageAll();
    void setSpritesVisible(bool visible);
    // Tells the delegate (the child tapped the completed last page).
    void menuCallbackOk();

    void update(float dt) override;
    bool onTouchBegan(engine::Touch* touch) override;
    // Enter, Space and Escape go on as a tap does.
    bool onKeyPressed(engine::Key key) override;

    // State, for the owner and tests.
    bool isShowing() const { return shown_; }
    bool isPageComplete() const { return pageComplete_; }
    bool isTapIconShown() const { return tapIcon_; }
    bool hasFocus() const { return focus_; }
    int kind() const { return kind_; }
    int faceID() const { return faceID_; }
    int currentPage() const { return currentPage_; }
    int currentLine() const { return currentLine_; }
    float revealedWidth() const { return revealedWidth_; }
    float fadeTime() const { return fadeTime_; }
    float tapFadeTime() const { return tapFadeTime_; }
    const std::vector<std::string>& pages() const { return pages_; }
    const std::vector<engine::Ptr<sprite::TextLine>>& textLines() const { return textLines_; }
    bool isFacialAnimationRunning() const { return facialRunning_; }

private:
    int veilOpacity_ = kDefaultVeilOpacity; // the veil at full strength
    void applyOpacity();
    void placeHead(engine::Node* head) const;
    engine::Ptr<engine::Sprite> makeHead() const;

    GuideLayerDelegate* delegate_ = nullptr; // not owned
    int kind_ = 0;
    int faceID_ = 0;
    std::vector<std::string> pages_;
    int currentPage_ = 0;
    std::vector<engine::Ptr<sprite::TextLine>> textLines_;
    bool pageLaidOut_ = false; // textLines_ hold the lines of currentPage_
    int currentLine_ = 0;
    float revealedWidth_ = 0;
    bool shown_ = false;
    bool pageComplete_ = false;
    bool tapIcon_ = false;
    bool focus_ = false;
    bool facialRunning_ = false;
    float fadeTime_ = 0;                       // 0..0.3
    float tapFadeTime_ = 0;                    // 0..0.3
    engine::Ptr<engine::Action> facialAction_; // created once, reused
    engine::Ptr<engine::Action> tapAction_;    // created once, reused
};

} // namespace layer
