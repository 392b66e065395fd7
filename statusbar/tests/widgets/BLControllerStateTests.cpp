// Accepting documents on a live controller: what it stores, the tooltip, and a shown panel.
#include <string>

#include <gtest/gtest.h>

#include "BLStatusBarControllerProbe.h"
#include "WidgetTestSupport.h"
#include "controller/BLStatusBarController.h"
#include "model/BLPalette.h"
#include "views/BLPillButton.h"

namespace {

class BLControllerState : public widgets_test::PlatformTest {
protected:
    // Each test gets a new controller. The base fixture is constructed before this member, so the
    // test platform is already there when the controller starts.
    std::shared_ptr<BLStatusBarController> controller = BLStatusBarController::initWithRefresh(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
};

TEST_F(BLControllerState, DocumentsSetTheTooltipAndBadTextEmptiesTheDocument) {
    EXPECT_EQ(inspect(controller).statusItem()->toolTip(), "Brimlock");
    // Values of the wrong type are stored as they came and converted on reading: the text "3"
    // reads as 3 and "yes" as true. The 7 among the accounts is kept as well, so the array has two
    // elements.
    controller->updateWithJSONString(
        R"({"tooltip": "2 accounts", "moreAccounts": "3", "refreshBusy": "yes",
            "accounts": [{"id": "a"}, 7]})");
    EXPECT_EQ(inspect(controller).statusItem()->toolTip(), "2 accounts");
    EXPECT_EQ(BLStringIn(inspect(controller).state(), "tooltip", ""), "2 accounts");
    EXPECT_EQ(BLIntegerIn(inspect(controller).state(), "moreAccounts", 0), 3);
    EXPECT_TRUE(BLBoolIn(inspect(controller).state(), "refreshBusy"));
    EXPECT_EQ(BLArrayIn(inspect(controller).state(), "accounts").size(), 2u);
    // The second element is the number 7. Read as an object it acts like an empty document, so
    // each lookup gives its fallback instead of failing.
    const BLDocument& second =
        BLObjectElement(BLArrayIn(inspect(controller).state(), "accounts")[1]);
    EXPECT_EQ(BLStringIn(second, "title", "Account"), "Account");

    // Valid JSON that is not an object, text that breaks off, and empty text must all end the same
    // way.
    for (const char* bad : {"[]", "42", "{\"tooltip\": ", ""}) {
        SCOPED_TRACE(bad);
        // A good document goes in first in each round; otherwise an already empty state would pass
        // without the bad text having done anything.
        controller->updateWithJSONString(R"({"tooltip": "2 accounts"})");
        controller->updateWithJSONString(std::string(bad));
        EXPECT_TRUE(inspect(controller).state().empty());
        EXPECT_EQ(inspect(controller).statusItem()->toolTip(), "Brimlock");
    }
    // No text stands for an empty document.
    controller->updateWithJSONString(R"({"tooltip": "x"})");
    controller->updateWithJSONString(std::nullopt);
    EXPECT_TRUE(inspect(controller).state().empty());
}

TEST_F(BLControllerState, PendingChoiceHoldsUntilTheHostConfirms) {
    const char* hostSaysB =
        R"({"selectedProvider": "B", "providerFilters": [{"id": "A"}, {"id": "B"}]})";
    // A click on the chip of "A" makes it the pending choice.
    auto chip = BLPillButton::buttonWithTitle("A", BLPillStylePlain, BLDarkPalette(), controller,
                                              &BLStatusBarController::providerFilterClicked);
    chip->setProviderIdentifier("A");
    // The handler is called directly, so no panel has to be shown and no mouse event sent.
    controller->providerFilterClicked(chip.get());
    ASSERT_EQ(inspect(controller).pendingProviderSelection().value_or("-"), std::string("A"));
    controller->updateWithJSONString(std::string(hostSaysB));
    // The host still names B, but the stored document is changed to the pending A, so a late
    // answer does not undo the click.
    EXPECT_EQ(BLStringIn(inspect(controller).state(), "selectedProvider", ""), "A");
    controller->updateWithJSONString(std::string("garbage"));
    // Unreadable text empties the document but leaves the pending choice, which the next document
    // from the host must again respect.
    EXPECT_EQ(inspect(controller).pendingProviderSelection().value_or("-"), std::string("A"));
    controller->updateWithJSONString(std::string(hostSaysB));
    EXPECT_EQ(BLStringIn(inspect(controller).state(), "selectedProvider", ""), "A");
    // Only a document that itself selects A counts as confirmation and ends the pending choice.
    // From then on the host's word is taken as it is, so the same text that was overridden twice
    // now selects B.
    controller->updateWithJSONString(
        std::string(R"({"selectedProvider": "A", "providerFilters": [{"id": "A"}]})"));
    EXPECT_FALSE(inspect(controller).pendingProviderSelection().has_value());
    controller->updateWithJSONString(std::string(hostSaysB));
    EXPECT_EQ(BLStringIn(inspect(controller).state(), "selectedProvider", ""), "B");
}

} // namespace

namespace {

class BLThemeChoice : public widgets_test::PlatformTest {};

TEST_F(BLThemeChoice, SystemAppearanceIsAskedAtEveryChoice) {
    // The dereferences rely on both texts being valid objects. A null theme leaves the decision to
    // the system, while an explicit false overrides it.
    const BLDocument followsSystem = *BLParseStateDocument(R"({"darkTheme": null})");
    const BLDocument forcedLight = *BLParseStateDocument(R"({"darkTheme": false})");
    platform.setDarkAppearance(true);
    EXPECT_TRUE(BLResolveDarkTheme(followsSystem));
    EXPECT_FALSE(BLResolveDarkTheme(forcedLight));
    EXPECT_EQ(BLPaletteForDark(BLResolveDarkTheme(followsSystem)).background,
              BLDarkPalette().background);
    platform.setDarkAppearance(false);
    // The same parsed document gave true a moment ago, so the answer cannot have been stored with
    // it or remembered from the first call.
    EXPECT_FALSE(BLResolveDarkTheme(followsSystem));
}

} // namespace
