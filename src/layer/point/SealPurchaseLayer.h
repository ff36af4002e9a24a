#pragma once

#include <string>
#include <vector>

#include "engine/HttpClient.h"
#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

class SealPurchaseLayerDelegate {
public:
    // How a purchase request ended.
    enum RESULT : int {
        Failed = 0,      // no reply, a status other than 200, or a reply that makes no sense
        Bought = 1,      // the balance and the new owned stickers are stored
        NotEnough = 2,   // the server's balance is stored
        PriceChanged = 3 // the server's current price is stored
    };
    virtual ~SealPurchaseLayerDelegate() = default;
    virtual void sealPurchaseLayerCallbackClose() = 0;
    virtual void sealPurchaseLayerCallbackStartConnection() = 0;
    virtual void sealPurchaseLayerCallbackFinishConnection(int result) = 0;
};

// The purchase window: the sticker's picture and title, the total price of the chosen
// quantity, plus and minus, cancel and purchase. Purchase sends the request to the content
// server ("purchaseSeal.cgi"), which decides; the window stores what the answer says (no
// points are taken locally) and reports the result to its delegate, which decides what
// shows next. The window stays alive until its answer has come, even when its owner has
// gone meanwhile (the owner then clears the delegate).
class SealPurchaseLayer : public engine::LayerColor {
public:
    enum : int {
        kTagWindow = 1,
        kTagCountBase = 2,
        kTagTitle = 3,
        kTagPrice = 4,
        kTagQuantity = 5,
        kTagQuestion = 6,
        kTagPlus = 7,
        kTagMinus = 8,
        kTagCancel = 9,
        kTagPurchase = 10,
        kTagSeal = 11,
    };
    static constexpr float kSealScale = 0.66f;

    static engine::Ptr<SealPurchaseLayer> create();
    bool init() override;

    // Not owned.
    void setDelegate(SealPurchaseLayerDelegate* delegate) { delegate_ = delegate; }

    void start(int sealId);
    void finish();
    void setFocus(bool focus);
    void setUIByLanguage(int languageId, bool kanjiMode);

    // The buttons' actions (also what tests press).
    void menuCallbackPlus();
    void menuCallbackMinus();
    void menuCallbackCancel();
    void menuCallbackPurchase();

    void onHttpRequestCompleted(const engine::HttpResponse& response);

    // What a purchase reply says. Returns the result code (1, 2, 3), or 0 when the reply is
    // malformed (no code line, a code other than 1-3, no value line); the value is the
    // balance (1, 2) or the price (3); the owned stickers (code 1) are (having id, seal id)
    // pairs, lines that are not two positive numbers at a bar left out.
    static int analyzeResult(const std::string& body, int& value,
                             std::vector<std::pair<int, int>>& having);
    // The request body for a device, sticker, unit price and quantity.
    static std::string purchaseBody(const std::string& deviceId, int sealId, int price,
                                    int quantity);

    void update(float dt) override;

    bool isShowing() const { return fade_.isShowing(); }
    bool hasFocus() const { return focus_; }
    bool isWaiting() const { return request_ != nullptr; }
    int sealId() const { return sealId_; }
    int quantity() const { return quantity_; }
    int unitPrice() const { return unitPrice_; }
    std::string labelText(int tag) const;
    engine::MenuItemImage* item(int tag) const;

private:
    void getData();
    void updateNumberLabelAndPriceLabel();
    void sendPurchaseData();
    void report(int result);
    void setSpritesVisible(bool visible);
    void applyOpacity();
    std::vector<engine::Node*> fadingNodes() const;

    SealPurchaseLayerDelegate* delegate_ = nullptr; // not owned
    int sealId_ = 0;
    int unitPrice_ = 0; // read at start
    int quantity_ = 1;  // at least 1
    dialog::OverlayFade fade_;
    dialog::BuiltLanguage built_; // the buttons' and the question's
    bool focus_ = false;
    engine::Ptr<engine::HttpRequest> request_; // the purchase awaiting its answer
};

} // namespace layer
