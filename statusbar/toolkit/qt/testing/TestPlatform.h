// The platform tests run on: the test main queue and the test desktop, driven through one
// object, with the Qt backend's text engine, so text measures as it draws and snapshots show
// real pixels under Qt's offscreen platform.
#pragma once

#include "../../Platform.h"
#include "../QtTextEngine.h"
#include "TestDesktop.h"
#include "TestMainQueue.h"

namespace tk::testing {

// Makes sure the process has a QGuiApplication (fonts and painting need one), on Qt's
// offscreen platform unless QT_QPA_PLATFORM names another.
void ensureGuiApplication();

class TestPlatform : public TestMainQueue, public TestDesktop {
public:
    // Installs itself as the current platform until destroyed; the thread that constructs it is
    // the main thread.
    TestPlatform();
    ~TestPlatform() override;
    TestPlatform(const TestPlatform&) = delete;
    TestPlatform& operator=(const TestPlatform&) = delete;

private:
    qt::QtTextEngine textEngine_;
    Platform parts_{*this, *this, textEngine_};
    const Platform* previous_ = nullptr;
};

} // namespace tk::testing
