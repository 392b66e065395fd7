// Refresh spins that survive panel rebuilds, and the per-account refresh action.
#include "BLStatusBarController.h"

#include "platform/BLPlatformAccess.h"
#include "views/BLPillButton.h"

double BLStatusBarController::trackSpinOfRefresh(BLPillButton& button, const std::string& key,
                                                 bool busy) {
    const double now = BLMediaTime();
    std::shared_ptr<BLSpinSession> session;
    if (!key.empty()) {
        const auto found = spinSessions.find(key);
        if (found != spinSessions.end())
            session = found->second;
    }
    // Outside a rebuild nothing collects sessions; they are then only used, not kept.
    auto keep = [&](const std::shared_ptr<BLSpinSession>& kept) {
        if (!key.empty() && builtSpinSessions)
            (*builtSpinSessions)[key] = kept;
    };

    if (busy) {
        if (!session)
            session = std::make_shared<BLSpinSession>(BLSpinSession{now, 0});
        // A settle that turns busy again spins on from the same start: the phase stays whole.
        session->stoppedAt = 0;
        keep(session);
        button.spinSince(session->startedAt);
        return 0;
    }
    if (!session)
        return 0;
    // The first rebuild that sees the refresh finished fixes the stop time.
    if (session->stoppedAt <= 0)
        session->stoppedAt = now;
    const double remaining = button.settleSpinStartedAt(session->startedAt, session->stoppedAt);
    if (remaining > 0)
        keep(session);
    return remaining;
}

void BLStatusBarController::collectSpinSessions(const std::function<void()>& build) {
    builtSpinSessions.emplace();
    build();
    // Spin sessions that no rebuilt refresh button claimed are forgotten here.
    spinSessions = std::move(*builtSpinSessions);
    builtSpinSessions.reset();
}

void BLStatusBarController::accountRefreshClicked(tk::Control* sender) {
    const auto* button = dynamic_cast<const BLPillButton*>(sender);
    const std::string id =
        button != nullptr ? button->accountIdentifier().value_or(std::string()) : std::string();
    if (id.empty() || onRefreshAccount == nullptr)
        return;
    onRefreshAccount(id.c_str());
}
