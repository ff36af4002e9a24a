#include "layer/page/TaleScriptEvent.h"

#include "engine/Ref.h"

namespace layer {

engine::Ptr<TaleScriptEvent> TaleScriptEvent::create(int eventID, std::vector<TaleCommand> commands,
                                                     TaleScriptEventDelegate* delegate) {
    return engine::makeInitialized<TaleScriptEvent>(eventID, std::move(commands), delegate);
}

bool TaleScriptEvent::init(int eventID, std::vector<TaleCommand> commands,
                           TaleScriptEventDelegate* delegate) {
    eventID_ = eventID;
    commands_ = std::move(commands);
    delegate_ = delegate;
    commandIndex_ = -1;
    commandClock_ = 0;
    commandStartFlag_ = true;
    return true;
}

bool TaleScriptEvent::runEvent(float dt) {
    // The clock is kept in double: a long command summed from float frame times would
    // drift below its nominal length and end a frame late.
    commandClock_ += dt;
    if (commandIndex_ == -1) {
        commandClock_ = 0;
        commandStartFlag_ = true;
        commandIndex_ = 0;
        ++commandSerial_;
    }
    if (commandIndex_ >= int(commands_.size())) {
        return true;
    }
    if (!delegate_) {
        return false;
    }
    // The delegate may end the command, restart the event or drop the page (and with it
    // the last other reference to this event) while it runs.
    engine::Ptr<TaleScriptEvent> hold(this);
    unsigned serial = commandSerial_;
    // The command list never changes after init and `hold` keeps it alive.
    const TaleCommand& command = commands_[size_t(commandIndex_)];
    delegate_->runCommandCallback(eventID_, float(commandClock_), command, commandStartFlag_);
    if (serial == commandSerial_) {
        // Still the same command: its first step is over.
        commandStartFlag_ = false;
    }
    return false;
}

void TaleScriptEvent::setNowRunningCommandEnd() {
    commandClock_ = 0;
    commandStartFlag_ = true;
    // A restart that is pending (-1) stays pending; past the end stays past the end.
    if (commandIndex_ >= 0 && commandIndex_ < int(commands_.size())) {
        ++commandIndex_;
    }
    ++commandSerial_;
}

void TaleScriptEvent::setStartEvent() {
    commandIndex_ = -1;
    ++commandSerial_;
}

const TaleCommand* TaleScriptEvent::getNowRunningCommand() const {
    if (commandIndex_ < 0 || commandIndex_ >= int(commands_.size())) {
        return nullptr;
    }
    return &commands_[size_t(commandIndex_)];
}

} // namespace layer
