#pragma once

#include "engine/Node.h"
#include "layer/dialog/ConnectingAnimationLayer.h"
#include "layer/dialog/ErrorMessageLayer.h"
#include "layer/parental/ParentalControlLayer.h"
#include "layer/point/PointMismatchLayer.h"
#include "layer/point/PointShortageLayer.h"
#include "layer/point/SealPurchaseExpirationLayer.h"
#include "layer/point/SealPurchaseLayer.h"
#include "layer/seal/SealLayer.h"
#include "layer/seal/SealListLayer.h"

namespace layer {

class SealSequenceLayerDelegate {
public:
    virtual ~SealSequenceLayerDelegate() = default;
    // The child is done with the stickers: the host takes its focus back.
    virtual void sealSequenceLayerCallbackComplete() = 0;
};

// What every screen with stickers holds: the stickers pasted there (SealLayer) and the way
// to more of them, chained: the list → the parental gate → the purchase window → its result
// notices → the list → pasting. From the host's startEditMode to
// sealSequenceLayerCallbackComplete exactly one of its layers has the focus at any time
// (the connecting sign shows while a purchase is on its way and takes none).
//
// Children, created at once, tag (z-order): the pasting layer 0 (1), the list 1 (2), the
// purchase window 2 (3), the expiration notice 3 (4), the shortage notice 4 (5), the
// mismatch notice 5 (6), the message box 7 (8), the gate 8 (9), the connecting sign 9 (10).
class SealSequenceLayer : public engine::Node,
                          public SealLayerDelegate,
                          public SealListLayerDelegate,
                          public SealPurchaseLayerDelegate,
                          public SealPurchaseExpirationLayerDelegate,
                          public PointShortageLayerDelegate,
                          public PointMismatchLayerDelegate,
                          public ErrorMessageLayerDelegate,
                          public ParentalControlLayerDelegate {
public:
    enum : int {
        kTagSealLayer = 0,
        kTagList = 1,
        kTagPurchase = 2,
        kTagExpiration = 3,
        kTagShortage = 4,
        kTagMismatch = 5,
        kTagError = 7,
        kTagGate = 8,
        kTagConnecting = 9,
    };
    // The message box's kind for a purchase that did not get through.
    static constexpr int kErrorPurchaseFailed = 0;
    // The gate's kind for spending points.
    static constexpr int kGatePurchase = 0;
    // The gate's touch priority: ahead of its host screen's own handler.
    static constexpr int kGateTouchPriority = -1;

    static engine::Ptr<SealSequenceLayer> create();
    bool init() override;
    ~SealSequenceLayer() override;

    // Not owned.
    void setDelegate(SealSequenceLayerDelegate* delegate) { delegate_ = delegate; }

    // The stickers of a place, shown (handed to the pasting layer).
    void loadArrangementOnTitleScene();
    void loadArrangementOnPackSelectionScene();
    void loadArrangementOnStorySelectionScene(int packID, int region);
    void loadArrangementOnStoryScene(int packID, int storyID, int page);

    // Opens the list; the first argument is not used. Hosts pass true for dim.
    void startEditMode(int unused, bool dimBackground);

    // ---- the children's callbacks ------------------------------------------------------------
    void sealListLayerCallbackClose() override;
    void sealListLayerCallbackPaste(int sealId) override;
    void sealListLayerCallbackPurchase(int sealId) override;
    void sealListLayerCallbackPurchaseExpiration(int sealId) override;
    void parentalControlCallbackCancel(int kind) override;
    void parentalControlCallbackOK(int kind) override;
    void sealPurchaseExpirationLayerCallbackClose() override;
    void sealPurchaseLayerCallbackClose() override;
    void sealPurchaseLayerCallbackStartConnection() override;
    void sealPurchaseLayerCallbackFinishConnection(int result) override;
    void errorMessageLayerCallbackOk(int kind) override;
    void errorMessageLayerCallbackNo(int kind) override;
    void pointShortageCallbackNo() override;
    void pointMismatchLayerCallbackYes() override;
    void sealLayerCallbackSeal(SealLayer* sender) override;
    void sealLayerCallbackComplete(SealLayer* sender) override;

    // ---- the children ---------------------------------------------------------------------
    SealLayer* sealLayer() const { return sealLayer_.get(); }
    SealListLayer* listLayer() const { return list_.get(); }
    SealPurchaseLayer* purchaseLayer() const { return purchase_.get(); }
    SealPurchaseExpirationLayer* expirationLayer() const { return expiration_.get(); }
    PointShortageLayer* shortageLayer() const { return shortage_.get(); }
    PointMismatchLayer* mismatchLayer() const { return mismatch_.get(); }
    ErrorMessageLayer* errorLayer() const { return error_.get(); }
    ParentalControlLayer* gateLayer() const { return gate_.get(); }
    ConnectingAnimationLayer* connectingLayer() const { return connecting_.get(); }

    bool isDimBackground() const { return dimBackground_; }
    int pendingSealId() const { return pendingSealId_; }

private:
    SealSequenceLayerDelegate* delegate_ = nullptr; // not owned
    bool dimBackground_ = false;                    // from the host's startEditMode
    int pendingSealId_ = 0;                         // the sticker the gate was opened for
    engine::Ptr<SealLayer> sealLayer_;
    engine::Ptr<SealListLayer> list_;
    engine::Ptr<SealPurchaseLayer> purchase_;
    engine::Ptr<SealPurchaseExpirationLayer> expiration_;
    engine::Ptr<PointShortageLayer> shortage_;
    engine::Ptr<PointMismatchLayer> mismatch_;
    engine::Ptr<ErrorMessageLayer> error_;
    engine::Ptr<ParentalControlLayer> gate_;
    engine::Ptr<ConnectingAnimationLayer> connecting_;
};

} // namespace layer
