#pragma once

#include "general/SystemSound.h"
#include "layer/point/OneMessageLayer.h"

namespace layer {

class PointShortageLayerDelegate {
public:
    virtual ~PointShortageLayerDelegate() = default;
    virtual void pointShortageCallbackNo() = 0;
};

// The points do not cover the purchase; its button (decide) goes back to the purchase window.
class PointShortageLayer : public OneMessageLayer {
public:
    static engine::Ptr<PointShortageLayer> create() {
        return engine::makeInitialized<PointShortageLayer>();
    }
    PointShortageLayer() : OneMessageLayer("POINT_SHORTAGE", general::SystemSEDecide) {}

    // Not owned.
    void setDelegate(PointShortageLayerDelegate* delegate) { delegate_ = delegate; }

protected:
    void pressed() override {
        if (delegate_) {
            delegate_->pointShortageCallbackNo();
        }
    }

private:
    PointShortageLayerDelegate* delegate_ = nullptr;
};

} // namespace layer
