// Accepting documents on a live controller: what it stores, the tooltip, and a shown panel.
#include <string>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "controller/BLStatusBarController.h"
#include "model/BLPalette.h"

namespace {

class BLControllerState : public widgets_test::PlatformTest {
protected:
    std::shared_ptr<BLStatusBarController> controller = BLStatusBarController::initWithRefresh(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
};

TEST_F(BLControllerState, DocumentsSetTheTooltipAndBadTextEmptiesTheDocument) {
    EXPECT_EQ(controller->statusItem->toolTip(), "Brimlock");
    controller->updateWithJSONString(
        R"({"tooltip": "2 accounts", "moreAccounts": "3", "refreshBusy": "yes",
            "accounts": [{"id": "a"}, 7]})");
    EXPECT_EQ(controller->statusItem->toolTip(), "2 accounts");
    EXPECT_EQ(BLStringIn(controller->state, "tooltip", ""), "2 accounts");
    EXPECT_EQ(BLIntegerIn(controller->state, "moreAccounts", 0), 3);
    EXPECT_TRUE(BLBoolIn(controller->state, "refreshBusy"));
    EXPECT_EQ(BLArrayIn(controller->state, "accounts").size(), 2u);
    const BLDocument& second = BLObjectElement(BLArrayIn(controller->state, "accounts")[1]);
    EXPECT_EQ(BLStringIn(second, "title", "Account"), "Account");

    for (const char* bad : {"[]", "42", "{\"tooltip\": ", ""}) {
        SCOPED_TRACE(bad);
        controller->updateWithJSONString(R"({"tooltip": "2 accounts"})");
        controller->updateWithJSONString(std::string(bad));
        EXPECT_TRUE(controller->state.empty());
        EXPECT_EQ(controller->statusItem->toolTip(), "Brimlock");
    }
    // No text stands for an empty document.
    controller->updateWithJSONString(R"({"tooltip": "x"})");
    controller->updateWithJSONString(std::nullopt);
    EXPECT_TRUE(controller->state.empty());
}

TEST_F(BLControllerState, PendingChoiceHoldsUntilTheHostConfirms) {
    const char* hostSaysB =
        R"({"selectedProvider": "B", "providerFilters": [{"id": "A"}, {"id": "B"}]})";
    controller->pendingProviderSelection = std::string("A");
    controller->updateWithJSONString(std::string(hostSaysB));
    EXPECT_EQ(BLStringIn(controller->state, "selectedProvider", ""), "A");
    controller->updateWithJSONString(std::string("garbage"));
    EXPECT_EQ(controller->pendingProviderSelection.value_or("-"), std::string("A"));
    controller->updateWithJSONString(std::string(hostSaysB));
    EXPECT_EQ(BLStringIn(controller->state, "selectedProvider", ""), "A");
    controller->updateWithJSONString(
        std::string(R"({"selectedProvider": "A", "providerFilters": [{"id": "A"}]})"));
    EXPECT_FALSE(controller->pendingProviderSelection.has_value());
    controller->updateWithJSONString(std::string(hostSaysB));
    EXPECT_EQ(BLStringIn(controller->state, "selectedProvider", ""), "B");
}

} // namespace

namespace {

class BLThemeChoice : public widgets_test::PlatformTest {};

TEST_F(BLThemeChoice, SystemAppearanceIsAskedAtEveryChoice) {
    const BLDocument followsSystem = *BLParseStateDocument(R"({"darkTheme": null})");
    const BLDocument forcedLight = *BLParseStateDocument(R"({"darkTheme": false})");
    platform.setDarkAppearance(true);
    EXPECT_TRUE(BLResolveDarkTheme(followsSystem));
    EXPECT_FALSE(BLResolveDarkTheme(forcedLight));
    EXPECT_EQ(BLPaletteForDark(BLResolveDarkTheme(followsSystem)).background,
              BLDarkPalette().background);
    platform.setDarkAppearance(false);
    EXPECT_FALSE(BLResolveDarkTheme(followsSystem));
}

} // namespace
