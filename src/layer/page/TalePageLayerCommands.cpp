// The command table of the page script: one function per command number.
//
// Each function is one step of its command on its event; t is the time since the command
// began. A command ends by calling setNowRunningCommandEnd() on its event; one that does
// not is stepped again on the next frame. Values a command lacks read as 0 (or the empty
// text), as the story files' reading rules say.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "general/Screen.h"
#include "layer/page/FallEffect.h"
#include "general/StoryDataFile.h"
#include "layer/page/TalePageLayer.h"
#include "sprite/TaleObject.h"
#include "sprite/TaleTextWindow.h"

namespace layer {

using general::StoryDataFile;

namespace {

// Slot 0 of a command holds its number, so its values start at slot 1. For {44, 5, 100} slot 1 is
// 5, and slot 3, which is absent, reads as 0.
int intAt(const TaleCommand& c, size_t i) {
    return StoryDataFile::intAt(c, i);
}

// Same slot numbering as intAt; a missing duration therefore reads as 0 seconds, and the timed
// commands then finish on their first step.
float floatAt(const TaleCommand& c, size_t i) {
    return StoryDataFile::floatAt(c, i);
}

// One step of a command that changes an object over `seconds`: step(fraction of the time)
// while it runs, land() on the exact final value once the time is up, and the command ends
// then. A command of 0 seconds only lands.
template <class Step, class Land>
void stepTimedCommand(TaleScriptEvent* event, float t, float seconds, Step step, Land land) {
    // The test keeps a zero or negative duration from being used as a divisor; such a command goes
    // straight to land().
    if (seconds > 0) {
        // The fraction is not capped here. With 1 second and t = 1.1 the step gets 1.1, and land()
        // in the same call then puts the object on the exact end value.
        step(t / seconds);
    }
    // Not an else branch: the last frame runs both step and land, so the final value does not
    // depend on how the frame times happened to fall.
    if (t >= seconds) {
        land();
        event->setNowRunningCommandEnd();
    }
}

// The comparison operators of the conditions: 0 equal, 1 not equal, 2 greater, 3 greater
// or equal, 4 less, 5 less or equal; any other operator is false.
bool isValidOperator(int op) {
    // Command 13 asks this first so that it can log a bad operator. The object conditions call
    // compareValue directly, where a bad operator simply gives false and so picks the second
    // event.
    return op >= 0 && op <= 5;
}

// Floats are compared without a tolerance, so operators 0 and 1 are exact: a parameter counted up
// in steps of 0.1 may not equal 1 when it is expected to.
bool compareValue(float lhs, int op, float rhs) {
    switch (op) {
    case 0:
        return lhs == rhs;
    case 1:
        return lhs != rhs;
    case 2:
        return lhs > rhs;
    case 3:
        return lhs >= rhs;
    case 4:
        return lhs < rhs;
    case 5:
        return lhs <= rhs;
    default:
        return false;
    }
}

// Swipe directions 1 up, 2 up-right, 3 up-left, 4 down, 5 down-right, 6 down-left,
// 7 right, 8 left, against the classes of command 63.
bool swipeDirectionInClass(int direction, int swipeClass) {
    // Classes 1 to 4 take a whole side, diagonals included: class 1 accepts up, up-right and
    // up-left. Classes 5 to 8 take one diagonal each. Direction 0, which command 73 sets, is in no
    // class.
    switch (swipeClass) {
    case 1:
        return direction == 1 || direction == 2 || direction == 3;
    case 2:
        return direction == 4 || direction == 5 || direction == 6;
    case 3:
        return direction == 3 || direction == 6 || direction == 8;
    case 4:
        return direction == 2 || direction == 5 || direction == 7;
    case 5:
        return direction == 3;
    case 6:
        return direction == 2;
    case 7:
        return direction == 6;
    case 8:
        return direction == 5;
    default:
        return false;
    }
}

// Command 50's truth value: "0", "false" and the empty text are false.
bool truthValue(const std::string& text) {
    // The match is exact, so texts such as "False" or "00" count as true.
    return !(text.empty() || text == "0" || text == "false");
}

} // namespace

// The object a command names (its first value); a command on an object not on the page
// ends at once.
sprite::TaleObject* TalePageLayer::commandObject(TaleScriptEvent* event, const Command& c) const {
    // A null result means the command has already been ended, so callers just return. The timed
    // commands use this helper on each step and so cope with an id that is not on the page.
    sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1));
    if (!object) {
        event->setNowRunningCommandEnd();
    }
    return object;
}

// One step of one event. The clock and firstStep go on to the commands that need them; each
// handler reports completion by ending the command on the event, not through a return value, and a
// handler that does not is stepped again.
void TalePageLayer::runCommandCallback(int eventID, float clock, const TaleCommand& command,
                                       bool firstStep) {
    // Held: a command may replace the page (and with it the event list) through the
    // delegate.
    engine::Ptr<TaleScriptEvent> hold(getEventFromEventDataArrayWithEventID(eventID));
    TaleScriptEvent* event = hold.get();
    // An id that is not in the page's event list is ignored, and no handler runs.
    if (!event) {
        return;
    }
    const TaleCommand& c = command;
    float t = clock;
    // A command without a number reads as 0 and falls into the default branch.
    switch (intAt(c, 0)) {
    case 1:
        runCommandWait(event, t, c);
        break;
    case 2:
        runCommandCallEvent(event, c);
        break;
    case 3:
        runCommandGoTouchMode(event, c);
        break;
    case 4:
        runCommandCallTouchModeEnd(event);
        break;
    case 6:
        runCommandPageEnd(event);
        break;
    case 7:
        runCommandSetDispTypeTouchModeEndButton(event, c);
        break;
    case 10:
        runCommandCheckAutoPlay(event, c);
        break;
    case 11:
        runCommandCheckFlg(event, c);
        break;
    case 12:
        runCommandCheckTaleFlg(event, c);
        break;
    case 13:
        runCommandCheckParam(event, c);
        break;
    case 14:
        runCommandCheckFlgAnd(event, c);
        break;
    case 15:
        runCommandCheckFlgOr(event, c);
        break;
    case 16:
        runCommandCheckTaleFlgAnd(event, c);
        break;
    case 17:
        runCommandCheckTaleFlgOr(event, c);
        break;
    case 21:
        runCommandSetFlg(event, c);
        break;
    case 22:
        runCommandSetTaleFlg(event, c);
        break;
    case 23:
        runCommandSetParam(event, c);
        break;
    case 24:
        runCommandCountUpParam(event, c);
        break;
    case 25:
        runCommandCountDownParam(event, c);
        break;
    case 31:
        runCommandFadeInScreen(event, t, c, firstStep);
        break;
    case 32:
        runCommandFadeOutScreen(event, t, c, firstStep);
        break;
    case 33:
        runCommandDispWindow(event, c);
        break;
    case 34:
        runCommandDeleteWindow(event);
        break;
    case 35:
        runCommandDispText(event, c, firstStep);
        break;
    case 41:
        runCommandSetObjImg(event, c);
        break;
    case 42:
        runCommandDispObj(event, t, c, firstStep);
        break;
    case 43:
        runCommandDeleteObj(event, t, c, firstStep);
        break;
    case 44:
        runCommandMoveObj(event, t, c);
        break;
    case 45:
        runCommandRotateObj(event, t, c);
        break;
    case 46:
        runCommandMoveBezierCurveObj(event, t, c);
        break;
    case 47:
        runCommandChangeScaleObj(event, t, c);
        break;
    case 48:
        runCommandSetInitPosObj(event, c);
        break;
    case 49:
        runCommandSetInitImgObj(event, c);
        break;
    case 50:
        runCommandSetTouchValidObj(event, c);
        break;
    case 51:
        runCommandSetZOrderObj(event, c);
        break;
    case 52:
        runCommandChangeOpacityObj(event, t, c);
        break;
    case 61:
        runCommandCheckObjArea(event, c);
        break;
    case 62:
        runCommandCheckObjTapNum(event, c);
        break;
    case 63:
        runCommandCheckObjSwipeDirection(event, c);
        break;
    case 64:
        runCommandCheckObjRotate(event, c);
        break;
    case 65:
        runCommandCheckObjAmountOfRotation(event, c);
        break;
    case 71:
        runCommandClearObjTapNum(event, c);
        break;
    case 72:
        runCommandClearObjAmountOfRotation(event, c);
        break;
    case 73:
        runCommandClearObjSwipeDirection(event, c);
        break;
    case 81:
        runCommandPlayBGM(event, c);
        break;
    case 82:
        runCommandStopBGM(event, c);
        break;
    case 83:
        runCommandPlaySE(event, c);
        break;
    case 84:
        runCommandStopSE(event);
        break;
    case 85:
        runCommandPlayAsEffectSnowfall(event, c);
        break;
    case 86:
        runCommandStopAsEffectSnowfall(event);
        break;
    default:
        // The event stays on the unknown command (and says so on every step).
        engine::log("No Command !!");
        break;
    }
}

// Negative ids mean that the branch starts nothing. An id left out of the command reads as 0,
// which is a real event id, so a branch that should do nothing must be written as a negative
// number.
void TalePageLayer::startConditionEvent(int eventID) {
    if (eventID >= 0) {
        addEventToEventCue(eventID);
    }
}

// Just -1 is filtered here; an id such as -2 goes on to addEventToEventCue, whereas
// startConditionEvent drops it.
void TalePageLayer::startObjectConditionEvent(int eventID) {
    if (eventID != -1) {
        addEventToEventCue(eventID);
    }
}

void TalePageLayer::returnCheckTaleFlgFromStoryScene(int eventID, const TaleCommand& command,
                                                     bool value) {
    // Held because the event is still used after the branch event has been cued.
    engine::Ptr<TaleScriptEvent> event(getEventFromEventDataArrayWithEventID(eventID));
    if (!event) {
        return;
    }
    // Command 12 keeps its flag id in slot 1, which moves its event ids to slots 2 and 3. Commands
    // 16 and 17 have the event ids in slots 1 and 2 and the flags after them. So {12, 7, 20, 21}
    // answered true starts 20, and {16, 20, 21, 5, 6} answered false starts 21.
    if (intAt(command, 0) == 12) {
        startConditionEvent(value ? intAt(command, 2) : intAt(command, 3));
    } else {
        startConditionEvent(value ? intAt(command, 1) : intAt(command, 2));
    }
    // This ends the waiting command. Without an answer the check would stay current and be asked
    // again on the next step.
    event->setNowRunningCommandEnd();
}

// ---- flow -------------------------------------------------------------------------------

void TalePageLayer::runCommandWait(TaleScriptEvent* event, float t, const Command& c) {
    float seconds = floatAt(c, 1);
    // A positive time waits on the clock and ignores taps. Zero, a negative or a missing time
    // waits for a tap instead; in auto-play the tap flag is always set, so that wait passes at
    // once.
    if (seconds > 0 ? t >= seconds : tapFlag_) {
        event->setNowRunningCommandEnd();
    }
}

void TalePageLayer::runCommandCallEvent(TaleScriptEvent* event, const Command& c) {
    // Each value from slot 1 on is an event id, cued in the order written. The caller does not
    // wait for them: it ends its command at once and they run beside it.
    for (size_t i = 1; i < c.size(); ++i) {
        addEventToEventCue(intAt(c, i));
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandGoTouchMode(TaleScriptEvent* event, const Command& c) {
    // A value of 0 leaves the button as it is; no request to hide it is sent.
    if (intAt(c, 1) >= 1 && delegate_) {
        delegate_->requestDispTouchModeEndButton(true);
    }
    // Remembered for command 4, which starts this event when touch mode ends. Here -1 means none,
    // while a missing value reads as 0 and names event 0.
    touchModeEndEventID_ = intAt(c, 2);
    setPageControlMode(ControlModeTouch);
    event->setNowRunningCommandEnd();
}

// Cues the event stored by command 3, returns to script mode and hides the button. The hide
// request is sent whether or not command 3 had shown the button.
void TalePageLayer::runCommandCallTouchModeEnd(TaleScriptEvent* event) {
    if (touchModeEndEventID_ != -1) {
        addEventToEventCue(touchModeEndEventID_);
    }
    setPageControlMode(ControlModeScript);
    if (delegate_) {
        delegate_->requestDispTouchModeEndButton(false);
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandPageEnd(TaleScriptEvent* event) {
    // Outside script mode (touch mode above all) the page end waits for its turn.
    if (controlMode_ != ControlModeScript) {
        // The command is left unended, so the event tries again on each later step until the page
        // is back in script mode, for instance through command 4.
        return;
    }
    // The mode must change before the scene is told. The scene may set up the next page inside
    // that call, which resets the mode to 0; setting it afterwards would overwrite the new page's
    // mode with 3.
    setPageControlMode(ControlModeWaitNextPage);
    if (delegate_) {
        delegate_->informTalePageLayerSetWaitNextPage();
    }
    // By now the page may have been replaced, so nothing but the event is touched. It is still
    // alive because runCommandCallback holds it.
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandSetDispTypeTouchModeEndButton(TaleScriptEvent* event,
                                                            const Command& c) {
    if (delegate_) {
        delegate_->requestDispTypeTouchModeEndButton(intAt(c, 1));
    }
    event->setNowRunningCommandEnd();
}

// ---- conditions -------------------------------------------------------------------------

void TalePageLayer::runCommandCheckAutoPlay(TaleScriptEvent* event, const Command& c) {
    // Reads the switch as it is at this step; a later change of auto-play does not alter the
    // branch already started.
    startConditionEvent(autoPlay_ ? intAt(c, 1) : intAt(c, 2));
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandCheckFlg(TaleScriptEvent* event, const Command& c) {
    // A flag id outside 1 to 256 reads false and so takes the event in slot 3.
    startConditionEvent(getPageFlg(intAt(c, 1)) ? intAt(c, 2) : intAt(c, 3));
    event->setNowRunningCommandEnd();
}

// The story flags are the scene's; its answer (returnCheckTaleFlgFromStoryScene) starts
// the event and ends the command. Without a scene every story flag reads false.
void TalePageLayer::runCommandCheckTaleFlg(TaleScriptEvent* event, const Command& c) {
    if (delegate_) {
        // The command is not ended here. The event id and the whole command go along so that the
        // answer can find the event and choose between its two ids.
        delegate_->requestCheckTaleFlg(event->getEventID(), intAt(c, 1), c);
    } else {
        returnCheckTaleFlgFromStoryScene(event->getEventID(), c, false);
    }
}

void TalePageLayer::runCommandCheckParam(TaleScriptEvent* event, const Command& c) {
    int op = intAt(c, 2);
    bool holds = false;
    if (isValidOperator(op)) {
        // Example: {13, 2, 3, 5, 10, 11} asks whether parameter 2 is greater than or equal to 5,
        // and starts event 10 if so, event 11 if not.
        holds = compareValue(getPageParam(intAt(c, 1)), op, floatAt(c, 3));
    } else {
        engine::logWarning("== script Command : check Param operation error !!");
    }
    // A bad operator leaves holds false, so the script still goes on, through the event in slot 5.
    startConditionEvent(holds ? intAt(c, 4) : intAt(c, 5));
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandCheckFlgAnd(TaleScriptEvent* event, const Command& c) {
    // Starts true, so a command that lists no flags takes the event in slot 1. One false flag, or
    // one id outside the range, is enough for slot 2.
    bool all = true;
    for (size_t i = 3; i < c.size(); ++i) {
        all = all && getPageFlg(intAt(c, i));
    }
    startConditionEvent(all ? intAt(c, 1) : intAt(c, 2));
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandCheckFlgOr(TaleScriptEvent* event, const Command& c) {
    // Starts false, so a command that lists no flags takes the event in slot 2, the opposite of
    // command 14.
    bool any = false;
    for (size_t i = 3; i < c.size(); ++i) {
        any = any || getPageFlg(intAt(c, i));
    }
    startConditionEvent(any ? intAt(c, 1) : intAt(c, 2));
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandCheckTaleFlgAnd(TaleScriptEvent* event, const Command& c) {
    if (delegate_) {
        delegate_->requestCheckTaleFlgAnd(event->getEventID(), c);
    } else {
        // Without a scene the answer is false whatever flags are listed, so the event in slot 2 is
        // started.
        returnCheckTaleFlgFromStoryScene(event->getEventID(), c, false);
    }
}

void TalePageLayer::runCommandCheckTaleFlgOr(TaleScriptEvent* event, const Command& c) {
    if (delegate_) {
        delegate_->requestCheckTaleFlgOr(event->getEventID(), c);
    } else {
        returnCheckTaleFlgFromStoryScene(event->getEventID(), c, false);
    }
}

// ---- flags and parameters ---------------------------------------------------------------

void TalePageLayer::runCommandSetFlg(TaleScriptEvent* event, const Command& c) {
    int flag = intAt(c, 1);
    // The range check protects the array. An id outside 1 to 256 changes nothing, but the command
    // still ends, so the script does not stall on it.
    if (flag >= 1 && flag <= kPageFlagCount) {
        pageFlags_[size_t(flag)] = intAt(c, 2) != 0;
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandSetTaleFlg(TaleScriptEvent* event, const Command& c) {
    if (delegate_) {
        delegate_->requestSetTaleFlg(intAt(c, 1), intAt(c, 2) != 0);
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandSetParam(TaleScriptEvent* event, const Command& c) {
    int param = intAt(c, 1);
    if (param >= 1 && param <= kPageParamCount) {
        pageParams_[size_t(param)] = floatAt(c, 2);
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandCountUpParam(TaleScriptEvent* event, const Command& c) {
    int param = intAt(c, 1);
    if (param >= 1 && param <= kPageParamCount) {
        // The limit is applied to the sum: 8 plus 5 with a maximum of 10 stores 10. A value
        // already above the maximum is pulled down to it, and a missing maximum reads as 0, so no
        // positive result survives.
        float value = pageParams_[size_t(param)] + floatAt(c, 2);
        float maximum = floatAt(c, 3);
        pageParams_[size_t(param)] = value > maximum ? maximum : value;
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandCountDownParam(TaleScriptEvent* event, const Command& c) {
    int param = intAt(c, 1);
    if (param >= 1 && param <= kPageParamCount) {
        // Mirror of command 24: 3 minus 5 with a minimum of 0 stores 0. A value that starts below
        // the minimum is raised to it.
        float value = pageParams_[size_t(param)] - floatAt(c, 2);
        float minimum = floatAt(c, 3);
        pageParams_[size_t(param)] = value < minimum ? minimum : value;
    }
    event->setNowRunningCommandEnd();
}

// ---- screen fades, window and text ------------------------------------------------------

void TalePageLayer::runCommandFadeInScreen(TaleScriptEvent* event, float t, const Command& c,
                                           bool first) {
    float seconds = floatAt(c, 1);
    // The layer is requested once, on the first step; later steps just change its opacity.
    if (first && delegate_) {
        delegate_->requestFadeLayerSet(1);
    }
    // Falls in a straight line from 255: half a second into a 2 second fade gives 255 - 63.75 =
    // 191.25. The max keeps a late last frame from going below 0.
    float opacity = seconds > 0 ? std::max(0.0f, 255.0f - t / seconds * 255.0f) : 0.0f;
    if (delegate_) {
        delegate_->requestFadeLayerSetOpacity(opacity);
    }
    if (t >= seconds) {
        if (delegate_) {
            // Once fully transparent, the layer is taken away, unlike after command 32.
            delegate_->requestFadeLayerRemove();
        }
        event->setNowRunningCommandEnd();
    }
}

void TalePageLayer::runCommandFadeOutScreen(TaleScriptEvent* event, float t, const Command& c,
                                            bool first) {
    float seconds = floatAt(c, 1);
    if (first && delegate_) {
        delegate_->requestFadeLayerSet(2);
    }
    // Rises from 0 to 255, so half a second into 2 seconds gives 63.75. With no duration it is 255
    // at once.
    float opacity = seconds > 0 ? std::min(255.0f, t / seconds * 255.0f) : 255.0f;
    if (delegate_) {
        delegate_->requestFadeLayerSetOpacity(opacity);
    }
    if (t >= seconds) {
        // The layer is not removed here, so the screen stays covered after the command has ended;
        // command 31 is the one that asks for its removal.
        event->setNowRunningCommandEnd();
    }
}

void TalePageLayer::runCommandDispWindow(TaleScriptEvent* event, const Command& c) {
    if (textWindow_) {
        // The type is set before the window is shown, so it does not appear with the previous
        // type.
        textWindow_->setWindowType(intAt(c, 1));
        textWindow_->setDispWindow(true);
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandDeleteWindow(TaleScriptEvent* event) {
    if (textWindow_) {
        textWindow_->setDispWindow(false);
    }
    // Asks for a stop just while narration is playing. The status is not changed here; it follows
    // when the scene reports it.
    if (voiceStatus_ == 1 && delegate_) {
        delegate_->requestStopReadTextVoice();
    }
    event->setNowRunningCommandEnd();
}

// Shows text block P1 and asks for its narration; in manual reading a tap reveals the
// whole text and the next tap goes on, in auto-play the text goes on once its narration
// has finished.
void TalePageLayer::runCommandDispText(TaleScriptEvent* event, const Command& c, bool first) {
    if (!textWindow_) {
        // With no window there is nothing to read or tap through, so the command ends rather than
        // holding up the script.
        event->setNowRunningCommandEnd();
        return;
    }
    int number = intAt(c, 1);
    if (first) {
        std::string text;
        // Texts are numbered from 1: number 1 is texts_[0]. A number outside the list shows an
        // empty text, though the narration is still requested with that number.
        if (number >= 1 && number <= int(texts_.size())) {
            text = texts_[size_t(number - 1)];
        }
        textWindow_->setTextData(text);
        event->setCommandStartFlag(false);
        textWindow_->dispTextStart();
        if (delegate_) {
            delegate_->requestPlayReadTextVoice(pageID_, number);
        }
        // Taps are not looked at on this first step, so the tap that finished the previous text
        // does not also reveal this one.
        return;
    }
    switch (textWindow_->getDispTextMode()) {
    case 2:
        // The auto-play test is needed because the tap flag is always set in auto-play; without it
        // the text would be completed at once instead of running on.
        if (!autoPlay_ && tapFlag_) {
            textWindow_->dispTextAll();
        }
        break;
    case 3:
        // Read anew on each step, so switching auto-play in the middle of a text changes how that
        // text ends. The tap icon is set on both paths for the same reason.
        if (autoPlay_) {
            textWindow_->setDispTapIcon(false);
            // Status 0 or 1 keeps the text on the screen; the scene must report 2 before auto-play
            // moves on.
            if (voiceStatus_ == 2) {
                event->setNowRunningCommandEnd();
            }
        } else {
            textWindow_->setDispTapIcon(true);
            if (tapFlag_) {
                textWindow_->setDispTapIcon(false);
                // A tap may come before the narration is over, so the voice is stopped here and
                // does not run on into what follows.
                if (voiceStatus_ == 1 && delegate_) {
                    delegate_->requestStopReadTextVoice();
                }
                event->setNowRunningCommandEnd();
            }
        }
        break;
    default:
        break;
    }
}

// ---- objects ----------------------------------------------------------------------------
// A command that names an object the page does not have does nothing and ends.

void TalePageLayer::runCommandSetObjImg(TaleScriptEvent* event, const Command& c) {
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        object->setImage(intAt(c, 2));
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandDispObj(TaleScriptEvent* event, float t, const Command& c,
                                      bool first) {
    sprite::TaleObject* object = commandObject(event, c);
    if (!object) {
        return;
    }
    float seconds = floatAt(c, 2);
    if (first) {
        // Made transparent before it is made visible, so the object does not flash at its old
        // opacity.
        object->setOpacity(0.0f);
        object->setVisible(true);
    }
    // Half a second into 2 seconds gives 63.75. With no duration this sets 0, and the block below
    // sets 255 in the same step.
    object->setOpacity(seconds > 0 ? std::min(255.0f, t / seconds * 255.0f) : 0.0f);
    if (t >= seconds) {
        object->setOpacity(255.0f);
        event->setNowRunningCommandEnd();
    }
}

void TalePageLayer::runCommandDeleteObj(TaleScriptEvent* event, float t, const Command& c,
                                        bool first) {
    sprite::TaleObject* object = commandObject(event, c);
    if (!object) {
        return;
    }
    float seconds = floatAt(c, 2);
    if (first) {
        // The fade starts from full opacity, whatever the object had before.
        object->setOpacity(255.0f);
    }
    object->setOpacity(seconds > 0 ? std::max(0.0f, 255.0f - t / seconds * 255.0f) : 0.0f);
    if (t >= seconds) {
        object->setOpacity(0.0f);
        // Hidden as well as transparent: command 52 checks visibility and will not fade the object
        // until command 42 has shown it again.
        object->setVisible(false);
        event->setNowRunningCommandEnd();
    }
}

void TalePageLayer::runCommandMoveObj(TaleScriptEvent* event, float t, const Command& c) {
    sprite::TaleObject* object = commandObject(event, c);
    if (!object) {
        return;
    }
    float x = floatAt(c, 2);
    float y = floatAt(c, 3);
    // While time is left the object gets the target with the fraction elapsed; at the end it gets
    // the target itself. With no time in slot 4 it jumps there at once.
    stepTimedCommand(
        event, t, floatAt(c, 4), [&](float f) { object->movePosition(x, y, f); },
        [&] { object->setNowPosition(x, y); });
}

void TalePageLayer::runCommandRotateObj(TaleScriptEvent* event, float t, const Command& c) {
    sprite::TaleObject* object = commandObject(event, c);
    if (!object) {
        return;
    }
    float degrees = floatAt(c, 2);
    stepTimedCommand(
        event, t, floatAt(c, 3), [&](float f) { object->moveRotation(degrees, f); },
        [&] { object->setNowRotation(degrees); });
}

void TalePageLayer::runCommandMoveBezierCurveObj(TaleScriptEvent* event, float t,
                                                 const Command& c) {
    sprite::TaleObject* object = commandObject(event, c);
    if (!object) {
        return;
    }
    // Slots 2 and 3 are the control point, 4 and 5 the end point, 6 the time. The control point
    // matters just while the move runs; with no time the object goes straight to the end point.
    float cx = floatAt(c, 2);
    float cy = floatAt(c, 3);
    float x = floatAt(c, 4);
    float y = floatAt(c, 5);
    stepTimedCommand(
        event, t, floatAt(c, 6), [&](float f) { object->moveBezierCurvePosition(cx, cy, x, y, f); },
        [&] { object->setNowPosition(x, y); });
}

void TalePageLayer::runCommandChangeScaleObj(TaleScriptEvent* event, float t, const Command& c) {
    sprite::TaleObject* object = commandObject(event, c);
    if (!object) {
        return;
    }
    float sx = floatAt(c, 2);
    float sy = floatAt(c, 3);
    // Both axes share one time and one fraction, so they start and land together.
    stepTimedCommand(
        event, t, floatAt(c, 4),
        [&](float f) {
            object->moveScaleX(sx, f);
            object->moveScaleY(sy, f);
        },
        [&] {
            object->setNowScaleX(sx);
            object->setNowScaleY(sy);
        });
}

void TalePageLayer::runCommandSetInitPosObj(TaleScriptEvent* event, const Command& c) {
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        object->initPosition();
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandSetInitImgObj(TaleScriptEvent* event, const Command& c) {
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        object->initImage();
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandSetTouchValidObj(TaleScriptEvent* event, const Command& c) {
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        // A missing value reads as the empty text, which counts as false and switches touches off
        // for the object.
        object->setObjectTouchValid(truthValue(StoryDataFile::textAt(c, 2)));
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandSetZOrderObj(TaleScriptEvent* event, const Command& c) {
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        int zOrder = intAt(c, 2);
        object->setObjectZOrder(zOrder);
        // The number is stored on the object in any case; the stage is asked to reorder only an
        // object that is its own child.
        if (object->getParent() == objectStage_.get()) {
            objectStage_->reorderChild(object, zOrder);
        }
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandChangeOpacityObj(TaleScriptEvent* event, float t, const Command& c) {
    sprite::TaleObject* object = commandObject(event, c);
    if (!object) {
        return;
    }
    // Limited to the range of an opacity: 300 in the script becomes 255 and -10 becomes 0.
    float opacity = std::clamp(floatAt(c, 2), 0.0f, 255.0f);
    float seconds = floatAt(c, 3);
    // Checked on each step, so if another event hides the object during the fade, this command
    // ends on the next step instead of running out its time.
    if (!object->isVisible()) {
        // A hidden object does not fade: it takes opacity 0 at once and stays hidden.
        opacity = 0;
        seconds = 0;
    }
    stepTimedCommand(
        event, t, seconds, [&](float f) { object->changeOpacity(opacity, f); },
        [&] {
            object->setOpacity(opacity);
            // An exact comparison works because this is the clamped target and not a computed fade
            // value. Fading to 0 also hides the object, and command 42 is then needed to bring it
            // back.
            if (opacity == 0) {
                object->setVisible(false);
            }
        });
}

// ---- object conditions ------------------------------------------------------------------

void TalePageLayer::runCommandCheckObjArea(TaleScriptEvent* event, const Command& c) {
    // For an object that is not on the page neither event is started; the command just ends.
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        float x = floatAt(c, 2);
        float y = floatAt(c, 3);
        float halfWidth = floatAt(c, 4);
        float halfHeight = floatAt(c, 5);
        // The script gives a centre and half sizes: x 100 with half width 20 spans 80 to 120
        // before conversion. The edges are converted, not the object's point, and both edges count
        // as inside.
        float left = general::convertPointForPlatform(x - halfWidth);
        float right = general::convertPointForPlatform(x + halfWidth);
        float top = general::convertPointForPlatform(y - halfHeight);
        float bottom = general::convertPointForPlatform(y + halfHeight);
        // Where the object stands now (a drag moves it), top-down in the stage.
        engine::Vec2 node = object->getPosition();
        float stageHeight = general::getTaleObjectStageLayerRect().size.height;
        // Node positions count up from the bottom while the script's area counts down from the
        // top, so y is flipped: on a stage 600 high, a node at y 500 is tested as 100.
        engine::Vec2 p(node.x, stageHeight - node.y);
        bool inside = p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
        startObjectConditionEvent(inside ? intAt(c, 6) : intAt(c, 7));
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandCheckObjTapNum(TaleScriptEvent* event, const Command& c) {
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        // Slot 2 is the operator and slot 3 the number: {62, 4, 3, 2, 10, 11} starts event 10 once
        // object 4 has a tap count of 2 or more, otherwise event 11.
        bool holds = compareValue(float(object->getTapCount()), intAt(c, 2), float(intAt(c, 3)));
        startObjectConditionEvent(holds ? intAt(c, 4) : intAt(c, 5));
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandCheckObjSwipeDirection(TaleScriptEvent* event, const Command& c) {
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        // There is no operator here, so the event ids sit in slots 3 and 4, one earlier than in
        // the other comparisons.
        bool holds = swipeDirectionInClass(object->getSwipeDirection(), intAt(c, 2));
        startObjectConditionEvent(holds ? intAt(c, 3) : intAt(c, 4));
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandCheckObjRotate(TaleScriptEvent* event, const Command& c) {
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        // Tests the angle the object has now against a whole number, so operator 0 holds just when
        // the angle is exactly that number; a range test suits a dragged object better.
        bool holds = compareValue(object->getRotation(), intAt(c, 2), float(intAt(c, 3)));
        startObjectConditionEvent(holds ? intAt(c, 4) : intAt(c, 5));
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandCheckObjAmountOfRotation(TaleScriptEvent* event, const Command& c) {
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        // Tests the separate amount that command 72 sets back to 0, not the angle that command 64
        // reads.
        bool holds = compareValue(object->getAmountOfRotation(), intAt(c, 2), float(intAt(c, 3)));
        startObjectConditionEvent(holds ? intAt(c, 4) : intAt(c, 5));
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandClearObjTapNum(TaleScriptEvent* event, const Command& c) {
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        // Lets a later command 62 count from zero again; nothing in this command starts an event.
        object->setTapCount(0);
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandClearObjAmountOfRotation(TaleScriptEvent* event, const Command& c) {
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        object->setAmountOfRotation(0);
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandClearObjSwipeDirection(TaleScriptEvent* event, const Command& c) {
    if (sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(intAt(c, 1))) {
        // 0 lies outside directions 1 to 8, so command 63 takes its second event until the object
        // has a new direction.
        object->setSwipeDirection(0);
    }
    event->setNowRunningCommandEnd();
}

// ---- sound ------------------------------------------------------------------------------

void TalePageLayer::runCommandPlayBGM(TaleScriptEvent* event, const Command& c) {
    if (delegate_) {
        // The slot order differs from the argument order: slot 3 is the restart switch and slot 4
        // the fade time. So {81, 3, 1, 0, 2.5, 12} asks for music 3, looping, a 2.5 second fade,
        // no restart and a loop time of 12.
        delegate_->requestPlayBGM(intAt(c, 1), intAt(c, 2) > 0, floatAt(c, 4), intAt(c, 3) > 0,
                                  StoryDataFile::doubleAt(c, 5));
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandStopBGM(TaleScriptEvent* event, const Command& c) {
    if (delegate_) {
        // A command without a value passes a fade time of 0.
        delegate_->requestStopBGM(floatAt(c, 1));
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandPlaySE(TaleScriptEvent* event, const Command& c) {
    if (delegate_) {
        delegate_->requestPlaySE(intAt(c, 1));
    }
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandStopSE(TaleScriptEvent* event) {
    if (delegate_) {
        delegate_->requestStopSE();
    }
    event->setNowRunningCommandEnd();
}

// ---- falling effect ---------------------------------------------------------------------

void TalePageLayer::runCommandPlayAsEffectSnowfall(TaleScriptEvent* event, const Command& c) {
    // Only pictures a file name can number: a run asking for millions takes at most 99.
    std::vector<std::string> names;
    for (int n : StoryDataFile::pictureRun(intAt(c, 2), intAt(c, 3))) {
        // The names are built from the ids of the page being shown, so the effect draws on this
        // page's own object pictures.
        names.push_back(StoryDataFile::objectPictureFileName(packID_, taleID_, pageID_, n));
    }
    fallEffect_->setTextureWithFileNames(names);
    // Slot 5 is passed before slot 4. The pictures are handed over first and the start comes last,
    // so the effect begins with both the new pictures and the new settings.
    fallEffect_->setObject(1, intAt(c, 1), floatAt(c, 5), floatAt(c, 4));
    fallEffect_->fallStart();
    event->setNowRunningCommandEnd();
}

void TalePageLayer::runCommandStopAsEffectSnowfall(TaleScriptEvent* event) {
    fallEffect_->resetData();
    event->setNowRunningCommandEnd();
}

} // namespace layer
