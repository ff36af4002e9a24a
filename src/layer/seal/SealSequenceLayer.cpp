/*
 * Runs the sticker screens as a chain in which each child layer reports back here and this class
 * decides which one comes next. A step either finishes a layer for good or only takes its focus,
 * so that a later cancel can return to it as it was. Two values outlive the single steps: the
 * dimming asked for by the host, and the sticker waiting behind the parental gate. The host hears
 * nothing until the pasting layer reports that it is complete.
 */
#include "layer/seal/SealSequenceLayer.h"

#include "engine/Log.h"
#include "general/General.h"

namespace layer {

engine::Ptr<SealSequenceLayer> SealSequenceLayer::create() {
    return engine::makeInitialized<SealSequenceLayer>();
}

bool SealSequenceLayer::init() {
    sealLayer_ = SealLayer::create();
    list_ = SealListLayer::create();
    purchase_ = SealPurchaseLayer::create();
    expiration_ = SealPurchaseExpirationLayer::create();
    shortage_ = PointShortageLayer::create();
    mismatch_ = PointMismatchLayer::create();
    error_ = ErrorMessageLayer::create();
    gate_ = ParentalControlLayer::create();
    connecting_ = ConnectingAnimationLayer::create();
    // Checked before the first use below, since one missing layer would break the chain halfway
    // through.
    if (!sealLayer_ || !list_ || !purchase_ || !expiration_ || !shortage_ || !mismatch_ ||
        !error_ || !gate_ || !connecting_) {
        engine::log("SealSequenceLayer: a layer could not be made");
        return false;
    }
    sealLayer_->setDelegate(this);
    list_->setDelegate(this);
    purchase_->setDelegate(this);
    expiration_->setDelegate(this);
    shortage_->setDelegate(this);
    mismatch_->setDelegate(this);
    error_->setDelegate(this);
    gate_->setDelegate(this);
    // The gate is swiped, not pressed: it must see the finger before the screen below does
    // (the story scene claims every touch at priority 0).
    gate_->setTouchPriority(kGateTouchPriority);
    addChild(sealLayer_, 1, kTagSealLayer);
    addChild(list_, 2, kTagList);
    addChild(purchase_, 3, kTagPurchase);
    addChild(expiration_, 4, kTagExpiration);
    addChild(shortage_, 5, kTagShortage);
    addChild(mismatch_, 6, kTagMismatch);
    addChild(error_, 8, kTagError);
    addChild(gate_, 9, kTagGate);
    addChild(connecting_, 10, kTagConnecting);
    return true;
}

// purchase_ can be null here when init failed.
SealSequenceLayer::~SealSequenceLayer() {
    // A purchase on its way keeps its window alive past this layer: it must not call back.
    if (purchase_) {
        purchase_->setDelegate(nullptr);
    }
}

void SealSequenceLayer::loadArrangementOnTitleScene() {
    sealLayer_->loadArrangement(SealLayer::kSceneTitle, 0, 0, 0, 0);
}

void SealSequenceLayer::loadArrangementOnPackSelectionScene() {
    sealLayer_->loadArrangement(SealLayer::kScenePackSelection, 0, 0, 0, 0);
}

void SealSequenceLayer::loadArrangementOnStorySelectionScene(int packID, int region) {
    sealLayer_->loadArrangement(SealLayer::kSceneStorySelection, packID, region, 0, 0);
}

// A story page is keyed by pack, story and page, with region fixed at 0; the story selection
// instead uses pack and region and leaves the last two at 0.
void SealSequenceLayer::loadArrangementOnStoryScene(int packID, int storyID, int page) {
    sealLayer_->loadArrangement(SealLayer::kSceneStory, packID, 0, storyID, page);
}

// The list opens first, so the dimming is kept until the list closes or a sticker is chosen and
// the pasting layer starts.
void SealSequenceLayer::startEditMode(int, bool dimBackground) {
    dimBackground_ = dimBackground;
    list_->start();
}

// ---- the list ---------------------------------------------------------------------------------

void SealSequenceLayer::sealListLayerCallbackClose() {
    list_->finish();
    sealLayer_->startEditMode(dimBackground_, 0);
}

void SealSequenceLayer::sealListLayerCallbackPaste(int sealId) {
    list_->finish();
    sealLayer_->startEditMode(dimBackground_, sealId);
}

// The list stays open without focus behind the gate. The id is stored because the gate's callbacks
// hand back only their kind.
void SealSequenceLayer::sealListLayerCallbackPurchase(int sealId) {
    list_->setFocus(false);
    pendingSealId_ = sealId;
    gate_->start(kGatePurchase);
}

// No gate here: this path only shows a notice and then returns to the list.
void SealSequenceLayer::sealListLayerCallbackPurchaseExpiration(int) {
    list_->setFocus(false);
    expiration_->start();
}

// ---- the gate -----------------------------------------------------------------------------

void SealSequenceLayer::parentalControlCallbackOK(int) {
    gate_->finish();
    purchase_->start(pendingSealId_);
}

void SealSequenceLayer::parentalControlCallbackCancel(int) {
    gate_->finish();
    list_->setFocus(true);
}

// ---- the purchase -------------------------------------------------------------------------

void SealSequenceLayer::sealPurchaseExpirationLayerCallbackClose() {
    expiration_->finish();
    list_->setFocus(true);
}

void SealSequenceLayer::sealPurchaseLayerCallbackClose() {
    purchase_->finish();
    list_->setFocus(true);
}

// The window stays open under the connecting sign, so a failed purchase or a shortage can return
// to it.
void SealSequenceLayer::sealPurchaseLayerCallbackStartConnection() {
    purchase_->setFocus(false);
    connecting_->start();
}

// Expects the window to be without focus since the start of the connection. Bought and
// PriceChanged finish it; the other results leave it open and hand the focus to a notice, whose
// callback gives it back.
void SealSequenceLayer::sealPurchaseLayerCallbackFinishConnection(int result) {
    connecting_->finish();
    switch (result) {
    case SealPurchaseLayerDelegate::Bought:
        purchase_->finish();
        list_->setFocus(true);
        // The copies are counted again before the paste buttons are updated from them.
        list_->reloadSealPastableNumber();
        list_->updatePasteButton();
        break;
    case SealPurchaseLayerDelegate::NotEnough:
        purchase_->setFocus(false);
        shortage_->start();
        break;
    case SealPurchaseLayerDelegate::PriceChanged:
        purchase_->finish();
        // The list gets its focus and its new prices only when this notice is answered.
        mismatch_->start();
        break;
    default:
        // No answer, an error status or an answer that makes no sense: the message, then
        // the window again with its quantity, to send once more or cancel.
        error_->start(kErrorPurchaseFailed, general::localizedString("GENERAL_CONNECTION_FAILED"));
        break;
    }
}

// Only the failed purchase has a window to go back to; another kind would just close the box.
void SealSequenceLayer::errorMessageLayerCallbackOk(int kind) {
    error_->finish();
    if (kind == kErrorPurchaseFailed) {
        purchase_->setFocus(true);
    }
}

void SealSequenceLayer::errorMessageLayerCallbackNo(int) {}

void SealSequenceLayer::pointShortageCallbackNo() {
    shortage_->finish();
    purchase_->setFocus(true);
}

// The purchase window is already finished, so the child returns to the list, where the changed
// price is read again.
void SealSequenceLayer::pointMismatchLayerCallbackYes() {
    mismatch_->finish();
    list_->setFocus(true);
    list_->reloadSealPoint();
}

// ---- pasting --------------------------------------------------------------------------------

void SealSequenceLayer::sealLayerCallbackSeal(SealLayer*) {
    sealLayer_->finishEditMode();
    list_->start();
}

// Edit mode ends before the host is told, so the pasting layer has let go when the host takes its
// focus back.
void SealSequenceLayer::sealLayerCallbackComplete(SealLayer*) {
    sealLayer_->finishEditMode();
    if (delegate_) {
        delegate_->sealSequenceLayerCallbackComplete();
    }
}

} // namespace layer
