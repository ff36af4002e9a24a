#pragma once

#include "general/SystemSound.h"
#include "layer/point/OneMessageLayer.h"

namespace layer {

class SealPurchaseExpirationLayerDelegate {
public:
    virtual ~SealPurchaseExpirationLayerDelegate() = default;
    virtual void sealPurchaseExpirationLayerCallbackClose() = 0;
};

// The sticker is no longer on sale; its button (cancel) goes back to the list.
class SealPurchaseExpirationLayer : public OneMessageLayer {
public:
    static engine::Ptr<SealPurchaseExpirationLayer> create() {
        return engine::makeInitialized<SealPurchaseExpirationLayer>();
    }
    SealPurchaseExpirationLayer()
        : OneMessageLayer("SEAL_PURCHASE_EXPIRATION", general::SystemSECancel) {}

    // Not owned.
    void setDelegate(SealPurchaseExpirationLayerDelegate* delegate) { delegate_ = delegate; }

protected:
    void pressed() override {
        if (delegate_) {
            delegate_->sealPurchaseExpirationLayerCallbackClose();
        }
    }

private:
    SealPurchaseExpirationLayerDelegate* delegate_ = nullptr;
};

} // namespace layer
