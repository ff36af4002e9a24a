/*
 * Checks the text field from the tap that opens it to the pixels it draws. Tests send touches to
 * the dispatcher, and text, keys and pre-edit text to the shared TextInput, which passes them to
 * the one box that has the keyboard. What comes out is read from three places: the box and its
 * labels, a delegate that lists its calls in order, and the recorded calls of the platform
 * handler. Focus is global state, so after each fixture test the teardown checks that no box still
 * holds it. Most tests need no frames; those on blinking and drawing step the director.
 */
#include "engine/EditBox.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/TextInput.h"

using namespace engine;

namespace {

// Writes down every delegate call, and whether the box still had the keyboard at the end.
class RecordingDelegate : public EditBoxDelegate {
public:
    void editBoxEditingDidBegin(EditBox*) override { events.push_back("begin"); }
    void editBoxTextChanged(EditBox*, const std::string& text) override {
        events.push_back("changed:" + text);
    }
    void editBoxEditingDidEnd(EditBox* box) override {
        events.push_back("end");
        // Compares the keyboard's holder with the box while the call is still running, so a test
        // can tell whether the focus was given up before the delegate heard of the end.
        focusedAtEnd = TextInput::instance().client() == box;
    }
    void editBoxReturn(EditBox* box) override {
        events.push_back("return");
        editingAtReturn = box->isEditing();
    }
    std::vector<std::string> events;
    // These two start at the opposite of what the tests expect, so a delegate call that never came
    // cannot pass for a right one.
    bool focusedAtEnd = true;
    bool editingAtReturn = false;
};

// A targeted handler under the edit box that takes every touch, as a menu or a page would.
class CatchAllLayer : public Layer {
public:
    explicit CatchAllLayer(int priority) {
        init();
        setTouchMode(TouchMode::OneByOne);
        setTouchPriority(priority);
        setTouchEnabled(true);
    }
    // Claiming the touch ends its journey, so the counter gives the number of taps that got as far
    // as this layer.
    bool onTouchBegan(Touch*) override {
        ++began;
        return true;
    }
    int began = 0;
};

// One call of the platform handler. While active is true, rect is the field's rectangle in design
// points; the tests do not look at it on a blur.
struct PlatformCall {
    bool active;
    Rect rect;
};

// A 300×60 box centred on the screen (design x 490–790, y 330–390), on the running scene.
class EditBoxTest : public test::HeadlessFixture {
protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        TextInput::instance().setPlatformHandler([this](bool active, Rect r) {
            platform.push_back({active, r});
        });
        box = makeBox({300, 60}, {640, 360});
    }
    void TearDown() override {
        // The handler writes into this fixture, so it is taken off before the box and the scene
        // go. Losing the focus during the teardown then reports to nobody.
        TextInput::instance().setPlatformHandler(nullptr);
        box.reset();
        HeadlessFixture::TearDown();
        // This is more than a check for tidy tests: the first tap test ends with its box still
        // editing, so the box has to give up the keyboard by itself when it goes away.
        EXPECT_FALSE(TextInput::instance().hasFocus()) << "a box left the keyboard attached";
    }

    // All boxes made here share one delegate, so its list shows the calls of several boxes in the
    // order they came, without saying which box made them. The scene holds the box too, so
    // dropping the returned Ptr does not remove it.
    Ptr<EditBox> makeBox(Size size, Vec2 position) {
        Ptr<EditBox> b = EditBox::create(size, nullptr);
        b->setPosition(position);
        b->setDelegate(&delegate);
        scene->addChild(b);
        return b;
    }
    // Goes straight to the dispatcher in design points, y upwards, and takes effect at once
    // without a frame being stepped.
    static void tap(Vec2 p, int id = 0) {
        auto& d = Director::instance().getTouchDispatcher();
        d.touchesBegan({{id, p}});
        d.touchesEnded({{id, p}});
    }
    // Types each character as its own key press, as a keyboard does.
    static void type(const std::string& utf8) {
        for (size_t i = 0; i < utf8.size();) {
            size_t n = 1;
            // Bytes of the form 10xxxxxx continue a character, so they are taken along with its
            // first byte. For "aあ" this gives one insert of 1 byte and one of 3.
            while (i + n < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + n]) & 0xc0) == 0x80) {
                ++n;
            }
            TextInput::instance().insertText(utf8.substr(i, n));
            i += n;
        }
    }
    static TextInput& input() { return TextInput::instance(); }

    RecordingDelegate delegate;
    std::vector<PlatformCall> platform;
    Ptr<EditBox> box;
};

using Events = std::vector<std::string>;

// ---- focus ------------------------------------------------------------------------------

TEST_F(EditBoxTest, ATapInsideBeginsEditingAndTakesTheKeyboard) {
    EXPECT_FALSE(box->isEditing());
    tap({500, 340}); // near a corner, still inside
    EXPECT_TRUE(box->isEditing());
    EXPECT_EQ(input().client(), box.get());
    EXPECT_TRUE(box->isCaretVisible());
    EXPECT_EQ(delegate.events, Events{"begin"});

    tap({640, 360}); // a second tap inside changes nothing
    EXPECT_EQ(delegate.events, Events{"begin"});
}

TEST_F(EditBoxTest, ATapOutsideEndsEditingAndStillReachesWhatIsThere) {
    // Menus are served before every other handler; the box must see the tap even so.
    Ptr<CatchAllLayer> menuLike = adopt(new CatchAllLayer(TouchDispatcher::kMenuPriority));
    scene->addChild(menuLike);
    tap({640, 360});
    ASSERT_TRUE(box->isEditing());
    EXPECT_EQ(menuLike->began, 0) << "a tap inside the box must be swallowed";

    // One tap has to do two things: end the editing, and go on unclaimed to the layer behind. The
    // counter of 1 below is this tap alone, since the first was swallowed.
    tap({100, 100});
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(input().hasFocus());
    EXPECT_EQ(delegate.events, (Events{"begin", "end"}));
    EXPECT_FALSE(delegate.focusedAtEnd);
    EXPECT_EQ(menuLike->began, 1);
}

TEST_F(EditBoxTest, ReturnReportsThenEndsEditingAndDetaches) {
    box->openKeyboard();
    input().returnKey();
    EXPECT_EQ(delegate.events, (Events{"begin", "return", "end"}));
    // The return is reported while the box is still editing, and the end only after the keyboard
    // has been let go.
    EXPECT_TRUE(delegate.editingAtReturn);
    EXPECT_FALSE(delegate.focusedAtEnd);
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(input().hasFocus());
    EXPECT_FALSE(box->isCaretVisible());
}

TEST_F(EditBoxTest, EscapeEndsEditingAndKeepsTheText) {
    box->openKeyboard();
    type("abc");
    input().cancel();
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(input().hasFocus());
    EXPECT_EQ(box->getText(), "abc");
    // Typing put three "changed" entries in between, so only the last entry is compared and the
    // list is searched for a "return", which Escape must not send.
    EXPECT_EQ(delegate.events.back(), "end");
    EXPECT_EQ(std::count(delegate.events.begin(), delegate.events.end(), "return"), 0);
}

TEST_F(EditBoxTest, ADisabledBoxIgnoresTapsAndDisablingEndsEditing) {
    box->setEnabled(false);
    tap({640, 360});
    // Opening from code has to be refused just like the tap, or the delegate would have heard a
    // "begin".
    box->openKeyboard();
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(input().hasFocus());
    EXPECT_TRUE(delegate.events.empty());

    box->setEnabled(true);
    tap({640, 360});
    ASSERT_TRUE(box->isEditing());
    box->setEnabled(false);
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(input().hasFocus());
    EXPECT_EQ(delegate.events, (Events{"begin", "end"}));
}

TEST_F(EditBoxTest, AHiddenBoxIgnoresTaps) {
    Ptr<Node> parent = Node::create();
    scene->addChild(parent);
    Ptr<EditBox> inner = makeBox({100, 40}, {100, 100});
    inner->removeFromParent();
    parent->addChild(inner);
    // Only the parent is hidden and the box's own flag is left alone, so the box has to look at
    // its ancestors before it takes a touch.
    parent->setVisible(false);
    tap({100, 100});
    EXPECT_FALSE(inner->isEditing());
}

TEST_F(EditBoxTest, LeavingTheSceneEndsEditingAndGivesUpTheKeyboard) {
    box->openKeyboard();
    // The fixture's Ptr keeps the box alive here, so it is leaving the scene that ends the
    // editing, and not the destructor.
    box->removeFromParent();
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(input().hasFocus());
    EXPECT_EQ(delegate.events, (Events{"begin", "end"}));
}

TEST_F(EditBoxTest, OpeningAnotherBoxTakesTheFocusFromTheFirst) {
    Ptr<EditBox> other = makeBox({300, 60}, {640, 100});
    box->openKeyboard();
    other->openKeyboard();
    EXPECT_FALSE(box->isEditing());
    EXPECT_TRUE(other->isEditing());
    EXPECT_EQ(input().client(), other.get());
    // The first box ends before the second begins, so a delegate serving both never sees two of
    // them editing at once.
    EXPECT_EQ(delegate.events, (Events{"begin", "end", "begin"}));
    type("x");
    EXPECT_EQ(box->getText(), "");
    EXPECT_EQ(other->getText(), "x");
    other->closeKeyboard();
}

TEST_F(EditBoxTest, ThePlatformHearsOfFocusAndBlurWithTheFieldRectangle) {
    tap({640, 360});
    ASSERT_EQ(platform.size(), 1u);
    EXPECT_TRUE(platform[0].active);
    // The box is placed by its centre, so its corner is at 640 − 300/2 = 490 and 360 − 60/2 = 330.
    EXPECT_EQ(platform[0].rect, Rect(490, 330, 300, 60));

    // Straight from one field to another: no blur in between, the keyboard stays up.
    Ptr<EditBox> other = makeBox({200, 40}, {640, 100});
    other->openKeyboard();
    ASSERT_EQ(platform.size(), 2u);
    EXPECT_TRUE(platform[1].active);
    EXPECT_EQ(platform[1].rect, Rect(540, 80, 200, 40));

    other->closeKeyboard();
    ASSERT_EQ(platform.size(), 3u);
    EXPECT_FALSE(platform[2].active);

    // A handler installed while a field has the focus learns of it at once.
    box->openKeyboard();
    std::vector<bool> late;
    input().setPlatformHandler([&](bool active, Rect) { late.push_back(active); });
    // The single true came from within setPlatformHandler itself, as the focus has not changed
    // since.
    EXPECT_EQ(late, std::vector<bool>{true});
    box->closeKeyboard();
    EXPECT_EQ(late, (std::vector<bool>{true, false}));
    // The handler writes to a local vector, so it has to be gone before the test returns.
    input().setPlatformHandler(nullptr);
}

// ---- typing -----------------------------------------------------------------------------

TEST_F(EditBoxTest, InsertedTextIsAppendedAndReported) {
    box->openKeyboard();
    input().insertText("ねこ");
    input().insertText("abc");
    EXPECT_EQ(box->getText(), "ねこabc");
    // Each insert gives one call, and the call carries the whole text and not just the part added.
    EXPECT_EQ(delegate.events, (Events{"begin", "changed:ねこ", "changed:ねこabc"}));
    ASSERT_NE(box->getTextLabel(), nullptr);
    EXPECT_EQ(box->getTextLabel()->getString(), "ねこabc");
}

TEST_F(EditBoxTest, NothingReachesABoxThatIsNotEditing) {
    input().insertText("a");
    input().deleteBackward();
    box->setText("xy");
    input().insertText("z");
    EXPECT_EQ(box->getText(), "xy");
    EXPECT_TRUE(delegate.events.empty()) << "setText tells the delegate nothing";
}

TEST_F(EditBoxTest, BackspaceRemovesOneWholeCharacter) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"あい", "あ"},  // three bytes each
        {"a😀", "a"},     // four bytes
        {"café", "caf"}, // two bytes
        {"ab", "a"},
    };
    box->openKeyboard();
    for (const Case& c : cases) {
        box->setText(c.before);
        delegate.events.clear();
        input().deleteBackward();
        EXPECT_EQ(box->getText(), c.after) << c.before;
        // One key press gives one report, however many bytes it took away.
        EXPECT_EQ(delegate.events, Events{std::string("changed:") + c.after}) << c.before;
    }
    box->setText("");
    delegate.events.clear();
    input().deleteBackward();
    EXPECT_TRUE(delegate.events.empty()) << "deleting nothing changes nothing";
    box->closeKeyboard();
}

TEST_F(EditBoxTest, MaxLengthCountsCharactersAndCutsAtACharacterBoundary) {
    box->setMaxLength(3);
    box->openKeyboard();
    input().insertText("あい");
    input().insertText("うえお"); // only う fits
    EXPECT_EQ(box->getText(), "あいう");
    delegate.events.clear();
    input().insertText("か");
    EXPECT_EQ(box->getText(), "あいう");
    EXPECT_TRUE(delegate.events.empty()) << "a full box does not change";

    input().deleteBackward();
    input().insertText("xyz");
    // Deleting う left one free place, so x goes in and the rest is dropped. Text that does not fit
    // is cut, not refused as a whole.
    EXPECT_EQ(box->getText(), "あいx");

    box->setText("かきくけこ");
    EXPECT_EQ(box->getText(), "かきく");
    // Lowering the limit cuts the text already there, from the end.
    box->setMaxLength(2);
    EXPECT_EQ(box->getText(), "かき");
    // Zero lifts the limit: the two characters left take all five more. A negative length does the
    // same, as the ten digits below show.
    box->setMaxLength(0);
    input().insertText("さしすせそ");
    EXPECT_EQ(box->getText(), "かきさしすせそ");
    box->setMaxLength(-1);
    box->setText("0123456789");
    EXPECT_EQ(box->getText(), "0123456789");
    box->closeKeyboard();
}

TEST_F(EditBoxTest, InputModesFilterWhatComesIn) {
    // The typed text arrives as one insert. Numeric keeps digits and the minus sign, Phone also
    // keeps spaces, plus and brackets, and the one-line modes drop line breaks. Any turns \r\n and
    // a lone \r into a single \n, and drops the tab.
    struct Case {
        EditBox::InputMode mode;
        const char* typed;
        const char* kept;
    } cases[] = {
        {EditBox::InputMode::Numeric, "a1b2-3x", "12-3"},
        {EditBox::InputMode::Numeric, "１２３", "123"}, // a Japanese IME's full-width digits
        {EditBox::InputMode::Numeric, "あ4\n", "4"},
        {EditBox::InputMode::Phone, "+81 (03) 1234-5678 ext", "+81 (03) 1234-5678 "},
        {EditBox::InputMode::SingleLine, "one\ntwo\r\nthree", "onetwothree"},
        {EditBox::InputMode::EmailAddress, "a@b\n.jp", "a@b.jp"},
        {EditBox::InputMode::Url, "http://x\r/", "http://x/"},
        {EditBox::InputMode::Any, "one\r\ntwo\rthree\tfour", "one\ntwo\nthreefour"},
    };
    box->openKeyboard();
    for (const Case& c : cases) {
        box->setInputMode(c.mode);
        box->setText("");
        input().insertText(c.typed);
        EXPECT_EQ(box->getText(), c.kept) << c.typed;
    }
    box->setInputMode(EditBox::InputMode::Numeric);
    delegate.events.clear();
    input().insertText("abc");
    EXPECT_TRUE(delegate.events.empty()) << "text that is all filtered out changes nothing";
    box->closeKeyboard();

    box->setInputMode(EditBox::InputMode::Any);
    box->setText("tel 03-1234");
    // The letters of "tel" go but the space after them is allowed in a phone number, so the result
    // starts with a space.
    box->setInputMode(EditBox::InputMode::Phone);
    EXPECT_EQ(box->getText(), " 03-1234") << "a new mode filters the text already there";
}

TEST_F(EditBoxTest, CapitalisationFlagsApplyToTypedLettersOnly) {
    struct Case {
        EditBox::InputFlag flag;
        const char* typed;
        const char* kept;
    } cases[] = {
        {EditBox::InputFlag::InitialCapsWord, "hello big world", "Hello Big World"},
        {EditBox::InputFlag::InitialCapsSentence, "hi. there a.b ok", "Hi. There a.b ok"},
        {EditBox::InputFlag::InitialCapsAllCharacters, "abc ねこ", "ABC ねこ"},
        {EditBox::InputFlag::None, "abc", "abc"},
    };
    box->openKeyboard();
    for (const Case& c : cases) {
        box->setInputFlag(c.flag);
        box->setText("");
        // The letters come one at a time, so whether to capitalise has to be decided from the text
        // already in the box. In "a.b" the b stays small, because a full stop begins a sentence
        // only when a space follows it.
        type(c.typed);
        EXPECT_EQ(box->getText(), c.kept) << c.typed;
    }
    box->setInputFlag(EditBox::InputFlag::InitialCapsAllCharacters);
    box->setText("lower");
    EXPECT_EQ(box->getText(), "lower") << "programmatic text is left as it is";
    box->closeKeyboard();
}

TEST_F(EditBoxTest, MalformedUtf8NeverLandsInTheText) {
    box->openKeyboard();
    input().insertText("a\xe3\x81"); // cut short
    // The literal is split because a hex escape takes in every hex digit after it: written in one
    // piece, the b would become part of \xaf. The c and d below are split off for the same reason.
    input().insertText("\xc0\xaf"
                       "b"); // overlong '/'
    input().insertText("\xed\xa0\x80"
                       "c"); // a UTF-16 surrogate
    input().insertText("\xff"
                       "d\x1b"); // never valid; an escape code
    // Each insert leaves just its one letter. The escape code is well-formed UTF-8, but it is a
    // control character and goes too.
    EXPECT_EQ(box->getText(), "abcd");
    box->setText("x\x80y");
    EXPECT_EQ(box->getText(), "xy");
    box->closeKeyboard();
}

// ---- composition ------------------------------------------------------------------------

TEST_F(EditBoxTest, CompositionIsShownButNotTextUntilCommitted) {
    box->setPlaceholder("なまえ");
    box->setText("あ");
    box->openKeyboard();
    delegate.events.clear();

    input().setComposition("にほん");
    EXPECT_EQ(box->getText(), "あ");
    EXPECT_TRUE(delegate.events.empty());
    Label* comp = box->getCompositionLabel();
    ASSERT_NE(comp, nullptr);
    EXPECT_TRUE(comp->isVisible());
    EXPECT_EQ(comp->getString(), "にほん");
    EXPECT_LT(comp->getOpacity(), 255) << "pre-edit text is dimmed";
    // The caret follows the pre-edit text.
    float textRight = box->getTextLabel()->getContentSize().width;
    EXPECT_GE(box->getCaretRect().minX(), textRight + comp->getContentSize().width);

    // While composing, these keys belong to the input method.
    input().deleteBackward();
    input().returnKey();
    input().cancel();
    EXPECT_EQ(box->getText(), "あ");
    EXPECT_TRUE(box->isEditing());

    // Committing ends the composition by itself: the pre-edit label is hidden and the delegate
    // gets one call, with the whole text.
    input().insertText("日本");
    EXPECT_EQ(box->getText(), "あ日本");
    EXPECT_FALSE(comp->isVisible());
    EXPECT_EQ(delegate.events, Events{"changed:あ日本"});
    EXPECT_EQ(input().composition(), "");

    // An abandoned composition leaves nothing behind.
    input().setComposition("か");
    input().setComposition("");
    // With the composition cleared, the key belongs to the box again and takes 本. During the
    // composition above, the same key left the text alone.
    input().deleteBackward();
    EXPECT_EQ(box->getText(), "あ日");
    box->closeKeyboard();
}

TEST_F(EditBoxTest, ThePlaceholderShowsOnlyWhileEmpty) {
    box->setPlaceholder("なまえ");
    Label* ph = box->getPlaceholderLabel();
    ASSERT_NE(ph, nullptr);
    EXPECT_TRUE(ph->isVisible());
    EXPECT_EQ(ph->getString(), "なまえ");
    EXPECT_NE(ph->getColor(), box->getFontColor());
    box->openKeyboard();
    // The text itself is still empty at this point, so the placeholder has to give way to pre-edit
    // text as well, or the two would be drawn over each other.
    input().setComposition("た");
    EXPECT_FALSE(ph->isVisible());
    input().insertText("た");
    EXPECT_FALSE(ph->isVisible());
    input().deleteBackward();
    EXPECT_TRUE(ph->isVisible());
    box->closeKeyboard();
}

// ---- what is drawn ----------------------------------------------------------------------

TEST_F(EditBoxTest, PasswordShowsOneDotPerCharacterAndGetTextGivesTheRealText) {
    // The same text in a box that hides nothing, to compare widths with. A password label laid out
    // from its real characters would have the same width and give something away.
    Ptr<EditBox> plain = makeBox({300, 60}, {640, 100});
    plain->setText("ひみつ12");
    box->setInputFlag(EditBox::InputFlag::Password | EditBox::InputFlag::Sensitive);
    box->setText("ひみつ12");
    EXPECT_EQ(box->getText(), "ひみつ12");
    ASSERT_NE(box->getTextLabel(), nullptr);
    // Five dots for three kana and two digits: the count goes by characters, not by the 11 bytes
    // they take.
    EXPECT_EQ(box->getTextLabel()->getString(), "●●●●●");
    EXPECT_NE(box->getTextLabel()->getContentSize().width,
              plain->getTextLabel()->getContentSize().width);

    box->openKeyboard();
    input().setComposition("あ");
    EXPECT_EQ(box->getCompositionLabel()->getString(), "●") << "pre-edit text is hidden too";
    input().insertText("あ");
    EXPECT_EQ(box->getTextLabel()->getString(), "●●●●●●");
    EXPECT_EQ(box->getText(), "ひみつ12あ");
    box->closeKeyboard();
}

TEST_F(EditBoxTest, TheCaretBlinksEveryHalfSecondAndShowsAfterEachChange) {
    box->openKeyboard();
    EXPECT_TRUE(box->isCaretVisible());
    // Where the caret is drawn on screen (white on the black frame).
    Rect caret = box->getCaretRect();
    // The caret's rectangle is relative to the box, whose corner is at (490, 330). Pixels count
    // downwards from the top, so the height is taken from 720: a point 30 above the box's lower
    // edge is at pixel row 720 − 360 = 360.
    int cx = int(490 + caret.midX()), cy = 720 - int(330 + caret.midY());
    Director::instance().step(1);
    EXPECT_EQ(pixel(cx, cy), Color4B(255, 255, 255, 255));
    // With the frame above this makes 15, the first half second since the box was opened.
    Director::instance().step(14); // 0.5 s at 30 frames a second
    EXPECT_FALSE(box->isCaretVisible());
    EXPECT_EQ(pixel(cx, cy), Color4B(0, 0, 0, 255));
    Director::instance().step(15);
    EXPECT_TRUE(box->isCaretVisible());
    EXPECT_EQ(pixel(cx, cy), Color4B(255, 255, 255, 255));
    Director::instance().step(15);
    ASSERT_FALSE(box->isCaretVisible());

    // The text comes in while the caret is off, so the caret has to be switched on by the change
    // and not by the clock.
    input().insertText("a");
    EXPECT_TRUE(box->isCaretVisible());
    Director::instance().step(14);
    EXPECT_TRUE(box->isCaretVisible()) << "a change starts a full half second on";
    Director::instance().step(1);
    EXPECT_FALSE(box->isCaretVisible());

    box->closeKeyboard();
    // Half a second is when a blink still running would switch the caret on again, so this shows
    // that it has stopped.
    Director::instance().step(15);
    EXPECT_FALSE(box->isCaretVisible());
}

TEST_F(EditBoxTest, LongTextScrollsToKeepTheCaretInViewAndIsClipped) {
    box->openKeyboard();
    input().insertText("あいうえおかきくけこさしすせそたちつてと");
    Label* text = box->getTextLabel();
    ASSERT_NE(text, nullptr);
    // Text that fits would not scroll, and the checks below would then say nothing about
    // scrolling. The width depends on the font, so it is tested here first.
    ASSERT_GT(text->getContentSize().width, 300) << "the test needs text wider than the box";
    Rect caret = box->getCaretRect();
    EXPECT_LE(caret.maxX(), 300);
    EXPECT_GT(caret.minX(), 250) << "the caret sits at the right end";
    EXPECT_LT(text->getPositionX(), 0) << "the text is scrolled left";

    // Nothing drawn beyond the box's edges, on either side; the text shows inside.
    Director::instance().step(1);
    auto inkIn = [&](int x0, int x1) {
        int ink = 0;
        for (int y = 330; y <= 390; ++y) {
            for (int x = x0; x <= x1; ++x) {
                Color4B c = pixel(x, y);
                // The comparison is made before the addition to ink, so each pixel that is not
                // black adds 1, however bright it is. The rows 330 to 390 are right for pixels and
                // for design points alike, because the box is centred on the screen's height.
                ink += c.r + c.g + c.b > 0;
            }
        }
        return ink;
    };
    // The strips stop a pixel or two short of the box's edges at 490 and 790, so rounding at the
    // edge does not count as a leak.
    EXPECT_EQ(inkIn(300, 488), 0);
    EXPECT_EQ(inkIn(792, 1000), 0);
    EXPECT_GT(inkIn(490, 790), 0);

    // Once editing ends the text shows from its start again.
    box->closeKeyboard();
    EXPECT_EQ(text->getPositionX(), 0);
}

// ---- the host's SDL events --------------------------------------------------------------

TEST_F(EditBoxTest, SdlEventsReachTheFocusedFieldAndPassOtherwise) {
    auto key = [](SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        return e;
    };
    SDL_Event textEvent{};
    textEvent.type = SDL_TEXTINPUT;
    // SDL's text field holds 32 bytes with the closing zero, so these two characters, 6 bytes,
    // fit.
    std::strcpy(textEvent.text.text, "あい");
    SDL_Event editEvent{};
    editEvent.type = SDL_TEXTEDITING;
    std::strcpy(editEvent.edit.text, "う");

    // The result says whether the event was used up. Without a focused field it is false, even for
    // keys that a field would take.
    EXPECT_FALSE(input().handleEvent(textEvent)) << "no field: the host keeps the event";
    EXPECT_FALSE(input().handleEvent(key(SDLK_ESCAPE)));

    box->openKeyboard();
    EXPECT_TRUE(input().handleEvent(textEvent));
    EXPECT_TRUE(input().handleEvent(key(SDLK_BACKSPACE)));
    EXPECT_EQ(box->getText(), "あ");
    EXPECT_TRUE(input().handleEvent(editEvent));
    EXPECT_EQ(box->getCompositionLabel()->getString(), "う");
    EXPECT_EQ(box->getText(), "あ");

    // Long compositions come as SDL_TEXTEDITING_EXT.
    std::string longText = "ながいながいながいながいへんかん";
    SDL_Event ext{};
    ext.type = SDL_TEXTEDITING_EXT;
    // The event only points at the string, which stays owned by this test, so handleEvent must not
    // free it. Its 16 characters take 48 bytes, too many for the fixed field of a plain editing
    // event.
    ext.editExt.text = longText.data();
    EXPECT_TRUE(input().handleEvent(ext));
    EXPECT_EQ(box->getCompositionLabel()->getString(), longText);
    // A null text counts as an empty composition. It has to be closed before the keypad Enter
    // below, since Return is left to the input method while one is open.
    ext.editExt.text = nullptr;
    input().handleEvent(ext);
    EXPECT_FALSE(box->getCompositionLabel()->isVisible());

    // The key press is claimed but adds no text, as the list below shows: letters come in through
    // SDL_TEXTINPUT, and inserting here too would double them.
    EXPECT_TRUE(input().handleEvent(key(SDLK_a))) << "typing keys do not reach shortcuts";
    EXPECT_TRUE(input().handleEvent(key(SDLK_KP_ENTER)));
    EXPECT_EQ(delegate.events, (Events{"begin", "changed:あい", "changed:あ", "return", "end"}));
    EXPECT_FALSE(input().hasFocus());
}

TEST(Utf8Test, SanitizeKeepsWellFormedTextAndDropsTheRest) {
    // Dropping bad bytes must not cost the good ones next to them: in the third case the two bytes
    // of the cut character go, and reading starts afresh at the next \xe3, which gives あ.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"ねこ cat 😀", "ねこ cat 😀"},
        {"\xe3\x81", ""},               // truncated
        {"\xe3\x81\xe3\x81\x82", "あ"}, // truncated, then whole
        {"\xc0\xaf\xe0\x80\xaf", ""},   // overlong
        {"\xed\xb0\x80", ""},           // surrogate
        {"\xf4\x90\x80\x80", ""},       // past U+10FFFF
        {"\x80\xbf"
         "a",
         "a"}, // stray continuation bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::sanitize(c.in), c.out) << c.in;
    }
    EXPECT_EQ(utf8::length("あaé😀"), 4u);
    // The four characters take 3, 1, 2 and 4 bytes, so the first two end at byte 4. In "aé" the
    // last character starts at byte 1, not at its second byte.
    EXPECT_EQ(utf8::prefixBytes("あaé😀", 2), 4u);
    EXPECT_EQ(utf8::lastCharStart("aé"), 1u);
}

} // namespace
