// Termination signals arrive as readable bytes on a pipe and nothing else happens.
#include "platform/linux/termination_signals.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace pelmor {
namespace {

bool isReadable(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

class TerminationSignalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fd_ = installTerminationSignalHandlers();
        ASSERT_GE(fd_, 0);
        drainTerminationSignals();  // forget what an earlier test left behind
    }

    int fd_ = -1;
};

TEST_F(TerminationSignalsTest, RaisedSigtermMakesThePipeReadableAndIsDrainedOnce) {
    EXPECT_FALSE(isReadable(fd_));
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(isReadable(fd_));

    const ReceivedSignals received = drainTerminationSignals();
    EXPECT_TRUE(received.terminate);
    EXPECT_FALSE(received.hangUp);
    EXPECT_FALSE(received.interrupt);

    EXPECT_FALSE(isReadable(fd_));
    EXPECT_FALSE(drainTerminationSignals().any()) << "an empty pipe drains without blocking";
}

TEST_F(TerminationSignalsTest, EachSignalIsReportedUnderItsOwnName) {
    struct Case {
        int signal;
        bool ReceivedSignals::*flag;
    };
    const Case cases[] = {{SIGTERM, &ReceivedSignals::terminate},
                          {SIGHUP, &ReceivedSignals::hangUp},
                          {SIGINT, &ReceivedSignals::interrupt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        ASSERT_EQ(std::raise(c.signal), 0);
        const ReceivedSignals received = drainTerminationSignals();
        EXPECT_TRUE(received.*c.flag);
        EXPECT_EQ(received.terminate + received.hangUp + received.interrupt, 1);
    }

    for (const Case& c : cases) {
        ASSERT_EQ(std::raise(c.signal), 0);
    }
    const ReceivedSignals all = drainTerminationSignals();
    EXPECT_TRUE(all.terminate && all.hangUp && all.interrupt);
}

TEST_F(TerminationSignalsTest, InstallingAgainKeepsThePipe) {
    EXPECT_EQ(installTerminationSignalHandlers(), fd_);
    EXPECT_EQ(terminationSignalFd(), fd_);
}

// More signals than the pipe holds: the handler must neither block on the full pipe nor leave
// the failed write's errno to the interrupted code.
TEST_F(TerminationSignalsTest, FloodNeverBlocksAndLeavesErrnoAlone) {
    constexpr int kMoreThanAPipeHolds = 70000;
    for (int i = 0; i < kMoreThanAPipeHolds; ++i) {
        errno = ENOTRECOVERABLE;
        ASSERT_EQ(std::raise(SIGHUP), 0);
        ASSERT_EQ(errno, ENOTRECOVERABLE) << "after signal " << i;
    }
    EXPECT_TRUE(drainTerminationSignals().hangUp);
    EXPECT_FALSE(isReadable(fd_));
}

// Run in a fresh process, where nothing has installed the handlers yet.
TEST(TerminationSignalsDeathTest, HangUpIgnoredAtStartStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);  // as under nohup
            installTerminationSignalHandlers();
            std::raise(SIGHUP);
            std::raise(SIGTERM);
            const ReceivedSignals received = drainTerminationSignals();
            std::exit(!received.hangUp && received.terminate ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pelmor
