/*
 * Exercises the states in which the session registry refuses work: handles used up, a fault while
 * the registry is held, and a fault inside one session's operation. Each test hands its body to
 * in_fresh_process, which turns failed checks in the child into an exit code that the parent can
 * judge.
 */
#include "native_key.hpp"
#include "registry/registry.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace brimlock_host_tls;
using brimlock_host_tls::testing::NativeKey;

namespace {
Result<std::uint64_t> open_server(const NativeKey& key) {
    return open_session(true, key.spki(), key.platform_key(), std::nullopt);
}

// The registry is process-wide and these tests leave it exhausted or poisoned for good, so each
// body runs in a child process of its own, which reports its failed checks on stderr.
template <class Body>
void in_fresh_process(Body body) {
    // The threadsafe style starts the test binary anew for the child instead of just forking, so
    // the registry begins untouched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [&] {
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter collect(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
            // Failed checks are intercepted, since the parent would not see them otherwise. An
            // ASSERT that fails returns from body only, so the reporting below still runs.
            body();
        }
        bool failed = false;
        for (int i = 0; i < results.size(); ++i) {
            const auto& result = results.GetTestPartResult(i);
            if (result.failed()) {
                std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?",
                             result.line_number(), result.message());
                failed = true;
            }
        }
        // _Exit skips static destructors and exit handlers, so the deliberately broken registry is
        // not torn down and cannot alter the exit code.
        std::_Exit(failed ? 1 : 0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}
} // namespace

TEST(TlsRegistryDeathTest, RefusesOnceTheLastHandleIsIssued) {
    in_fresh_process([] {
        const NativeKey key = NativeKey::generate();
        {
            // The inner block gives the registry back before open_server needs it. Setting next to
            // last_handle - 1 leaves exactly one handle to issue.
            auto r = registry();
            ASSERT_TRUE(r.ok());
            (*r)->next = limits::last_handle - 1;
        }
        auto last = open_server(key);
        ASSERT_TRUE(last.ok());
        EXPECT_EQ(*last, limits::last_handle);
        EXPECT_EQ(open_server(key).failure().message(), "TLS handles exhausted");
        EXPECT_TRUE(close_session(*last).ok());
        // Closing a session does not put its handle back into circulation.
        EXPECT_EQ(open_server(key).failure().message(), "TLS handles exhausted");
        auto r = registry();
        // Refused opens must leave no entry behind, and the closed session must be gone.
        EXPECT_EQ((*r)->sessions.size(), 0u);
    });
}

TEST(TlsRegistryDeathTest, AFaultUnderTheRegistryLockPoisonsItForGood) {
    in_fresh_process([] {
        const NativeKey key = NativeKey::generate();
        auto handle = open_server(key);
        ASSERT_TRUE(handle.ok());
        // The exception unwinds while r is still alive; that is what poisons the registry.
        EXPECT_THROW(
            {
                auto r = registry();
                throw std::runtime_error("fault while holding the lock");
            },
            std::runtime_error);
        EXPECT_EQ(open_server(key).failure().message(), "TLS registry unavailable");
        // The handle was issued before the fault, so the refusal comes from the registry and not
        // from an unknown handle.
        EXPECT_EQ(close_session(*handle).failure().message(), "TLS registry unavailable");
        auto call = with_session(*handle, [](tls::Session&) -> Status { return {}; });
        EXPECT_EQ(call.failure().message(), "TLS registry unavailable");
    });
}

TEST(TlsRegistryDeathTest, AFaultInsideAnOperationPoisonsOnlyThatSession) {
    in_fresh_process([] {
        const NativeKey key = NativeKey::generate();
        auto faulty = open_server(key);
        auto healthy = open_server(key);
        ASSERT_TRUE(faulty.ok() && healthy.ok());
        // The fault passes through with_session to its caller; only the session it was running on
        // is marked.
        EXPECT_THROW((void)with_session(*faulty,
                                        [](tls::Session&) -> Status {
                                            throw std::runtime_error("internal fault");
                                        }),
                     std::runtime_error);
        auto after = with_session(*faulty, [](tls::Session&) -> Status { return {}; });
        EXPECT_EQ(after.failure().message(), "busy or failed TLS session");
        EXPECT_TRUE(with_session(*healthy, [](tls::Session&) -> Status { return {}; }).ok());
        // A failed session refuses operations but can still be closed.
        EXPECT_TRUE(close_session(*faulty).ok());
        EXPECT_TRUE(close_session(*healthy).ok());
    });
}
