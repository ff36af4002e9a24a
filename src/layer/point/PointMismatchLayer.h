#pragma once

#include "general/SystemSound.h"
#include "layer/point/OneMessageLayer.h"

namespace layer {

class PointMismatchLayerDelegate {
public:
    virtual ~PointMismatchLayerDelegate() = default;
    virtual void pointMismatchLayerCallbackYes() = 0;
};

// The sticker's price has changed; its button (decide) goes back to the list, which shows the new
// price.
class PointMismatchLayer : public OneMessageLayer {
public:
    static engine::Ptr<PointMismatchLayer> create() {
        return engine::makeInitialized<PointMismatchLayer>();
    }
    PointMismatchLayer() : OneMessageLayer("POINT_MISMATCH", general::SystemSEDecide) {}

    // Not owned.
    void setDelegate(PointMismatchLayerDelegate* delegate) { delegate_ = delegate; }

protected:
    void pressed() override {
        if (delegate_) {
            delegate_->pointMismatchLayerCallbackYes();
        }
    }

private:
    PointMismatchLayerDelegate* delegate_ = nullptr;
};

} // namespace layer
