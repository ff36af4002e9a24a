/*
 * Runs the purchase of one sticker: it shows price and quantity, sends the order and stores the
 * server's answer. start reads title and unit price from the database, and plus and minus
 * recompute the labels from quantity_ and unitPrice_. A purchase tells the delegate, posts the
 * form and keeps the request in request_, which bars a second one until onHttpRequestCompleted
 * takes it out. The answer is written to the database before the delegate hears the result, so the
 * delegate can read fresh values. Hiding is left to finish, after which update runs the fade-out
 * and hides the nodes.
 */
#include "layer/point/SealPurchaseLayer.h"

#include <optional>

#include "database/Statement.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "general/FormatFill.h"
#include "general/General.h"
#include "general/ServerRequest.h"
#include "general/ServerText.h"
#include "layer/seal/SealListCell.h"
#include "platform/PlatformInterface1.h"
#include "sprite/PointButton.h"

namespace layer {

namespace {

// Rectangles relative to an origin in top-down screen coordinates. The window picture is
// centred on its absolute rectangle; the labels of class 6 use an origin one point left of
// the window's.
struct PurchaseLayout {
    dialog::Box window; // absolute
    float ox, oy;       // the origin of the parts
    float lx;           // the labels' origin x (y is oy)
    dialog::Box countBase, title, price, quantity, question, plus, minus, cancel, purchase, seal;
    float titleFont, labelFont;
};

// One row a resolution class, the parts in the order of the struct (kept as a table).
// clang-format off
std::optional<PurchaseLayout> purchaseLayout(int resolutionClass) {
    // Classes 0 and 1 differ in the window's left edge alone. With x 140 the window spans 140 to
    // 340, and the count base, 70 to 130 from the origin, spans 210 to 270 on the screen.
    const auto small = [](float x) {
        return PurchaseLayout{{x, 50, x + 200, 270}, x, 50, x,
                              {70, 137, 130, 152},   {5, 12, 195, 28},   {5, 118, 195, 131},
                              {70, 137, 130, 152},   {5, 158, 195, 171}, {43, 136, 60, 153},
                              {140, 136, 157, 153},  {10, 180, 92, 206}, {108, 180, 190, 206},
                              {60, 33, 140, 113},    15,                 12};
    };
    switch (resolutionClass) {
    case 0:
        return small(140);
    case 1:
        return small(184);
    case 4:
        return PurchaseLayout{{312, 78, 712, 518}, 312, 78, 312,
                              {140, 274, 260, 304}, {10, 24, 390, 56},   {10, 236, 390, 262},
                              {140, 274, 260, 304}, {10, 316, 390, 342}, {86, 272, 120, 306},
                              {280, 272, 314, 306}, {20, 360, 184, 412}, {216, 360, 380, 412},
                              {120, 66, 280, 226},  30,                  24};
    // Here the label origin shifts the number against its base: the quantity's centre is at x 414
    // + 225 = 639, the count base's at 415 + 225 = 640.
    case 6:
        return PurchaseLayout{{415, 112, 865, 607}, 415, 112, 414,
                              {158, 308, 292, 342}, {11, 27, 439, 63},   {11, 265, 439, 295},
                              {158, 308, 292, 342}, {11, 355, 439, 385}, {97, 306, 135, 344},
                              {315, 306, 353, 344}, {22, 405, 207, 464}, {243, 405, 428, 464},
                              {135, 74, 315, 254},  33,                  30};
    default:
        return std::nullopt;
    }
}
// clang-format on

} // namespace

engine::Ptr<SealPurchaseLayer> SealPurchaseLayer::create() {
    return engine::makeInitialized<SealPurchaseLayer>();
}

bool SealPurchaseLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    std::optional<PurchaseLayout> l = purchaseLayout(PlatformInterface1::resolution());
    const auto at = [&](const dialog::Box& box, bool label) -> std::optional<engine::Vec2> {
        if (!l) {
            return std::nullopt;
        }
        return dialog::centerOf(label ? l->lx : l->ox, l->oy, box);
    };
    dialog::addPicture(*this, "frame_window.png",
                       l ? std::optional(dialog::centerOf(l->window)) : std::nullopt, 1,
                       kTagWindow);
    dialog::addPicture(*this, "seal_count_base.png", l ? at(l->countBase, false) : std::nullopt, 1,
                       kTagCountBase);
    const float titleFont = l ? l->titleFont : 33;
    const float labelFont = l ? l->labelFont : 30;
    const auto style = [](float size, const dialog::Box& box, engine::Color3B color) {
        return dialog::TextStyle{size, dialog::sizeOf(box), engine::TextHAlignment::Center,
                                 engine::TextVAlignment::Center, color};
    };
    const dialog::Box none{0, 0, 0, 0};
    dialog::addText(*this, "", style(titleFont, l ? l->title : none, dialog::kTextColor),
                    at(l ? l->title : none, true), 1, kTagTitle);
    dialog::addText(*this, "", style(labelFont, l ? l->price : none, dialog::kTextColor),
                    at(l ? l->price : none, true), 1, kTagPrice);
    // z 2 puts the number above the count base, which has the same box at z 1.
    dialog::addText(*this, "", style(labelFont, l ? l->quantity : none, engine::Color3B(0, 0, 0)),
                    at(l ? l->quantity : none, true), 2, kTagQuantity);
    dialog::addText(*this, "", style(labelFont, l ? l->question : none, dialog::kTextColor),
                    at(l ? l->question : none, true), 1, kTagQuestion);
    // Comes after the labels, because it looks up the question label by its tag to set the text.
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    scheduleUpdate();
    return true;
}

// The tag belongs to a menu that holds one button, so the button is the menu's first child. Null
// when the button could not be made.
engine::MenuItemImage* SealPurchaseLayer::item(int tag) const {
    auto* menu = dynamic_cast<engine::Menu*>(getChildByTag(tag));
    if (!menu || menu->getChildren().empty()) {
        return nullptr;
    }
    return dynamic_cast<engine::MenuItemImage*>(menu->getChildren().front().get());
}

std::string SealPurchaseLayer::labelText(int tag) const {
    auto* label = dynamic_cast<engine::Label*>(getChildByTag(tag));
    return label ? label->getString() : std::string();
}

// Replaces the four buttons and the question's text; an unchanged language returns at once. Title
// and price are not touched here: start fills them.
void SealPurchaseLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (built_.isSame(languageId, kanjiMode)) {
        return;
    }
    built_ = {languageId, kanjiMode};
    std::optional<PurchaseLayout> l = purchaseLayout(PlatformInterface1::resolution());
    struct Button {
        int tag;
        const char* normal;
        const char* selected;
        void (SealPurchaseLayer::*action)();
        dialog::Box PurchaseLayout::*box;
        bool localized; // plus and minus carry no words
    };
    const Button buttons[] = {
        {kTagPlus, "bt_seal_up_0.png", "bt_seal_up_1.png", &SealPurchaseLayer::menuCallbackPlus,
         &PurchaseLayout::plus, false},
        {kTagMinus, "bt_seal_down_0.png", "bt_seal_down_1.png",
         &SealPurchaseLayer::menuCallbackMinus, &PurchaseLayout::minus, false},
        {kTagCancel, "bt_pre_cancel_0.png", "bt_pre_cancel_1.png",
         &SealPurchaseLayer::menuCallbackCancel, &PurchaseLayout::cancel, true},
        {kTagPurchase, "bt_pre_point_0.png", "bt_pre_point_1.png",
         &SealPurchaseLayer::menuCallbackPurchase, &PurchaseLayout::purchase, true},
    };
    for (const Button& b : buttons) {
        removeChildByTag(b.tag);
        // The actions play their own sounds, and hand the layer to the delegate last.
        engine::MenuItem::Callback press = [this, action = b.action](engine::MenuItem*) {
            (this->*action)();
        };
        engine::Ptr<engine::MenuItemImage> item =
            b.localized
                ? dialog::localizedButton(b.normal, b.selected, languageId, kanjiMode, press)
                : engine::MenuItemImage::create(b.normal, b.selected, press);
        if (!item) {
            engine::log("SealPurchaseLayer: no button %s", b.normal);
            continue;
        }
        if (l) {
            dialog::placeOn(item.get(), l->ox, l->oy, (*l).*(b.box));
        }
        // A button rebuilt while the window shows must appear at once, and one built before start
        // must stay hidden; focus_ likewise decides whether its menu answers.
        item->setVisible(isVisible());
        addChild(dialog::buttonMenu({{item}}, focus_), 3, b.tag);
    }
    if (auto* question = dynamic_cast<engine::Label*>(getChildByTag(kTagQuestion))) {
        question->setString(general::localizedString("SEAL_PURCHASE_ASK"));
    }
    applyOpacity();
}

// Opens the window for a sticker and resets the quantity to 1. getData has to run before
// updateNumberLabelAndPriceLabel, because the total uses the unit price just read; the other way
// round, the label would show the previous sticker's price.
void SealPurchaseLayer::start(int sealId) {
    fade_.show();
    sealId_ = sealId;
    quantity_ = 1;
    setColor(engine::Color3B::white());
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    if (auto* question = dynamic_cast<engine::Label*>(getChildByTag(kTagQuestion))) {
        question->setString(general::localizedString("SEAL_PURCHASE_ASK"));
    }
    setSpritesVisible(true);
    setFocus(true);
    getData();
    updateNumberLabelAndPriceLabel();

    // The previous picture goes first, so that a sticker without a picture shows none rather than
    // the old one.
    removeChildByTag(kTagSeal);
    if (engine::Ptr<engine::Sprite> seal = SealListCell::createSealSprite(sealId)) {
        seal->setScale(kSealScale);
        if (std::optional<PurchaseLayout> l = purchaseLayout(PlatformInterface1::resolution())) {
            seal->setPosition(dialog::centerOf(l->ox, l->oy, l->seal));
        }
        addChild(seal, 2, kTagSeal);
    }
    // The new picture has not had the fade's opacity yet, and update applies it only when the fade
    // time changes.
    applyOpacity();
}

void SealPurchaseLayer::getData() {
    // The title joins on the language inside the join, so that a sticker without a title in
    // this language still has its price (an empty title, not a price of 0 that the server
    // would correct again and again).
    const std::string sql = database::formatSql(
        "SELECT CON.title, SEAL.point FROM s_seal SEAL LEFT JOIN s_seal_contents CON ON ( "
        "SEAL.seal_id = CON.seal_id AND CON.language_id=%d ) WHERE SEAL.seal_id=%d ",
        general::getLocalizedAppLanguageID(), sealId_);
    engine::log("%s", sql.c_str());
    database::Statement s(sql);
    std::string title;
    // With no row found, the title stays empty and the price 0.
    unitPrice_ = 0;
    while (s.step() == 100) {
        title = s.columnText(0).value_or("");
        unitPrice_ = s.columnInt(1); // the last row read wins
    }
    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagTitle))) {
        label->setString(title);
    }
}

void SealPurchaseLayer::updateNumberLabelAndPriceLabel() {
    // Widened before the multiplication: 3 stickers at 1000000000 make 3000000000, which a 32-bit
    // int cannot hold.
    const long long total = static_cast<long long>(quantity_) * unitPrice_;
    if (auto* price = dynamic_cast<engine::Label*>(getChildByTag(kTagPrice))) {
        price->setString(general::fillText(general::localizedString("SEAL_PURCHASE_PRICE"),
                                           sprite::PointButton::formatPoint(total)));
    }
    if (auto* quantity = dynamic_cast<engine::Label*>(getChildByTag(kTagQuantity))) {
        quantity->setString(std::to_string(quantity_));
    }
}

void SealPurchaseLayer::menuCallbackPlus() {
    general::playSystemSE(general::SystemSEDecide);
    ++quantity_;
    updateNumberLabelAndPriceLabel();
}

void SealPurchaseLayer::menuCallbackMinus() {
    general::playSystemSE(general::SystemSEDecide);
    // The quantity stops at 1: from 2 a press gives 1, and another leaves it there, with the sound
    // still played and the labels written again.
    if (quantity_ > 1) {
        --quantity_;
    }
    updateNumberLabelAndPriceLabel();
}

// Reports the wish to close and leaves the hiding to a call of finish. A request under way is not
// cancelled; its answer is still stored and passed to report.
void SealPurchaseLayer::menuCallbackCancel() {
    general::playSystemSE(general::SystemSECancel);
    if (delegate_) {
        delegate_->sealPurchaseLayerCallbackClose();
    }
}

void SealPurchaseLayer::menuCallbackPurchase() {
    if (request_) {
        return; // one purchase at a time: a second press before the answer sends nothing
    }
    general::playSystemSE(general::SystemSEDecide);
    // Told before the request goes out, so the delegate can react first, for instance by taking
    // the focus away. The body is built after this returns, from the sticker, price and quantity
    // held then.
    if (delegate_) {
        delegate_->sealPurchaseLayerCallbackStartConnection();
    }
    sendPurchaseData();
}

// The price sent is that of one sticker, not the total: device id a, sticker 7, price 100 and
// quantity 2 give id=a&sid=7&p=100&n=2.
std::string SealPurchaseLayer::purchaseBody(const std::string& deviceId, int sealId, int price,
                                            int quantity) {
    // The device id is encoded like every other value sent: it cannot add parameters.
    return "id=" + general::percentEncode(deviceId) + "&sid=" + std::to_string(sealId) +
           "&p=" + std::to_string(price) + "&n=" + std::to_string(quantity);
}

void SealPurchaseLayer::sendPurchaseData() {
    const std::string body =
        purchaseBody(PlatformInterface1::uuid(), sealId_, unitPrice_, quantity_);
    engine::log("%s", body.c_str());
    engine::Ptr<engine::HttpRequest> request =
        general::serverFormRequest("/server/purchaseSeal.cgi", body);
    // The window stays alive until its answer came (the request holds it).
    engine::Ptr<SealPurchaseLayer> self(this);
    request->callback = [self](const engine::HttpResponse& response) {
        self->onHttpRequestCompleted(response);
    };
    // From here layer, request and callback hold one another in a ring; onHttpRequestCompleted
    // opens it by moving request_ out. Set before send, so that the answer finds it in place
    // whenever it comes.
    request_ = request;
    engine::HttpClient::instance().send(request);
}

// request_ is emptied before any report, so the delegate may start another purchase from inside
// its callback. The local done still holds the request, and through it the layer, until this
// method returns.
void SealPurchaseLayer::onHttpRequestCompleted(const engine::HttpResponse& response) {
    general::logServerAnswer(response);
    // The request holds this layer through its callback; let go only after the report.
    engine::Ptr<engine::HttpRequest> done = std::move(request_);
    if (response.statusCode != 200) {
        report(SealPurchaseLayerDelegate::Failed);
        return;
    }
    const std::string body(response.data.begin(), response.data.end());
    int value = 0;
    std::vector<std::pair<int, int>> having;
    const int result = analyzeResult(body, value, having);
    switch (result) {
    case SealPurchaseLayerDelegate::Bought:
        // The server's figure is the whole balance, so it is passed on as it is, with no
        // subtraction here.
        general::updateDBUserPoint(value);
        for (const auto& [havingId, sealId] : having) {
            database::execute(database::formatSql(
                "INSERT OR REPLACE INTO d_seal_having (seal_having_id, seal_id) values (%d, %d)",
                havingId, sealId));
        }
        break;
    case SealPurchaseLayerDelegate::NotEnough:
        general::updateDBUserPoint(value);
        break;
    case SealPurchaseLayerDelegate::PriceChanged:
        // The new price goes to the table alone; unitPrice_ keeps the old one until start reads
        // the table again.
        database::execute(
            database::formatSql("UPDATE s_seal SET point=%d WHERE seal_id=%d ", value, sealId_));
        break;
    default:
        break;
    }
    report(result);
}

void SealPurchaseLayer::report(int result) {
    if (delegate_) {
        delegate_->sealPurchaseLayerCallbackFinishConnection(result);
    }
}

// Splits the reply into a code line, a value line and, for code 1, one line a sticker. Lines with
// the fields 1, then 350, then 12 and 7 give Bought, the value 350 and the pair (12, 7). value and
// having are cleared first, so a reply rejected at any check leaves 0 and an empty list.
int SealPurchaseLayer::analyzeResult(const std::string& body, int& value,
                                     std::vector<std::pair<int, int>>& having) {
    engine::log("%s", body.c_str());
    value = 0;
    having.clear();
    const std::vector<std::vector<std::string>> lines = general::splitServerText(body);
    if (lines.size() < 2 || lines[0].size() != 1 || lines[1].size() != 1 || lines[0][0].empty() ||
        lines[1][0].empty()) {
        return SealPurchaseLayerDelegate::Failed;
    }
    const int64_t code = general::serverInt(lines[0][0]);
    if (code < 1 || code > 3) {
        return SealPurchaseLayerDelegate::Failed;
    }
    // The range is checked in 64 bits, before the cast: a value of 2147483648 would not fit the
    // int and gives Failed.
    const int64_t v = general::serverInt(lines[1][0]);
    if (v < 0 || v > INT32_MAX) {
        // Neither a balance nor a price: nothing is stored from it.
        return SealPurchaseLayerDelegate::Failed;
    }
    value = static_cast<int>(v);
    if (code == SealPurchaseLayerDelegate::Bought) {
        // The pairs begin at the third line. A bad one is skipped by itself, since the code and
        // balance before it have already passed their checks and the purchase stands.
        for (size_t i = 2; i < lines.size(); ++i) {
            if (lines[i].size() != 2) {
                continue;
            }
            const int64_t havingId = general::serverInt(lines[i][0]);
            const int64_t sealId = general::serverInt(lines[i][1]);
            if (havingId < 1 || havingId > INT32_MAX || sealId < 1 || sealId > INT32_MAX) {
                continue;
            }
            having.emplace_back(static_cast<int>(havingId), static_cast<int>(sealId));
        }
    }
    return static_cast<int>(code);
}

// Takes the focus away at once, so no button answers during the fade-out; the nodes stay visible
// until update sees its end.
void SealPurchaseLayer::finish() {
    fade_.hide();
    setFocus(false);
}

void SealPurchaseLayer::setFocus(bool focus) {
    focus_ = focus;
    setTouchEnabled(focus);
    for (int tag : {kTagPlus, kTagMinus, kTagCancel, kTagPurchase}) {
        if (auto* menu = dynamic_cast<engine::Menu*>(getChildByTag(tag))) {
            menu->setEnabled(focus);
        }
    }
}

// Collected anew on each call, because setUIByLanguage and start replace some of the nodes. For
// the buttons it gives the items, not their menus, so visibility and opacity act on the pictures
// themselves. Absent nodes are left out, and callers need no null check.
std::vector<engine::Node*> SealPurchaseLayer::fadingNodes() const {
    std::vector<engine::Node*> nodes;
    for (int tag :
         {kTagWindow, kTagCountBase, kTagTitle, kTagPrice, kTagQuantity, kTagQuestion, kTagSeal}) {
        if (engine::Node* n = getChildByTag(tag)) {
            nodes.push_back(n);
        }
    }
    for (int tag : {kTagPlus, kTagMinus, kTagCancel, kTagPurchase}) {
        if (engine::Node* n = item(tag)) {
            nodes.push_back(n);
        }
    }
    return nodes;
}

void SealPurchaseLayer::setSpritesVisible(bool visible) {
    setVisible(visible);
    for (engine::Node* n : fadingNodes()) {
        n->setVisible(visible);
    }
}

void SealPurchaseLayer::update(float dt) {
    const float before = fade_.time();
    if (fade_.step(dt) && isVisible()) {
        setSpritesVisible(false);
    }
    // Only while the fade runs: a window at rest keeps its opacities.
    if (fade_.time() != before) {
        applyOpacity();
    }
}

// The veil's opacity is scaled to kVeilOpacity and that of the parts to 255, both from the same
// point of the fade.
void SealPurchaseLayer::applyOpacity() {
    setOpacity(fade_.opacity(dialog::kVeilOpacity));
    const uint8_t o = fade_.opacity(255);
    for (engine::Node* n : fadingNodes()) {
        n->setOpacity(o);
    }
}

} // namespace layer
