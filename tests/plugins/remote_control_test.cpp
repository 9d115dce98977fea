// The remote control against LayoutAppPeer, a layout application on a Unix
// socket: the frames each command gives on each route, their order, and
// what happens when nobody is chosen, nobody answers or the answer stalls.
#include "log_sink_guard.h"
#include "peers/LayoutAppPeer.h"
#include "plugins/URemoteProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace remote_control_test {

using namespace std::chrono_literals;

class RemoteControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/remote-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + folder_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string automation() const { return folder_ + "/layout-automation.sock"; }
    std::string window(int n) const {
        return folder_ + "/layout-window-" + std::to_string(n) + ".sock";
    }

    std::string folder_;
};

std::string utf16le(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += std::string{c, '\0'};
    return out;
}

TEST_F(RemoteControlTest, EachCommandOnBothRoutesAfterItsActivation) {
    struct Case {
        std::uint32_t code;
        std::uint32_t identifier; // automation object
        std::uint32_t data;       // plug-in window
    };
    const Case cases[] = {
        {remote::kStartExport, 0x65787059, 59655},
        {remote::kCreateLayout, 0x73616E59, 23293},
        {remote::kSaveDetails, 0x73617659, 23262},
    };
    LayoutAppPeer application(automation());
    LayoutAppPeer plugin(window(77));
    ASSERT_TRUE(application.listening() && plugin.listening());
    {
        ProcessRemoteChannel channel(folder_);
        std::size_t sent = 0;
        for (const Case& c : cases) {
            for (const bool toWindow : {false, true}) {
                channel.releaseRemoteApplication();
                if (toWindow)
                    channel.setRemoteWindow(77);
                else
                    channel.setRemoteApplication(InDesign::ApplicationID);
                EXPECT_TRUE(channel.sendRemoteCommand(c.code, std::string("\x01\xAB\xFF", 3)));
            }
            sent += 2;
            ASSERT_TRUE(application.waitForFrames(sent, 10s));
            ASSERT_TRUE(plugin.waitForFrames(sent, 10s));
            const auto viaObject = application.frames();
            const auto viaWindow = plugin.frames();
            EXPECT_EQ(viaObject[sent - 2].code, 0x61637476u); // 'actv'
            EXPECT_EQ(viaObject[sent - 2].payload, "");
            EXPECT_EQ(viaObject[sent - 1].code, c.identifier);
            EXPECT_EQ(viaObject[sent - 1].payload, "01ABFF");
            EXPECT_EQ(viaWindow[sent - 2].code, 42609u);
            EXPECT_EQ(viaWindow[sent - 2].payload, "");
            EXPECT_EQ(viaWindow[sent - 1].code, c.data);
            EXPECT_EQ(viaWindow[sent - 1].payload, utf16le("01ABFF"));
            EXPECT_EQ(viaWindow[sent - 1].payload.size(), 12u);
        }
        // Other codes are not commands: nothing is queued.
        for (const std::uint32_t other : {remote::kDisTId, remote::kActivateId, 0u}) {
            EXPECT_FALSE(channel.sendRemoteCommand(other, "x"));
        }
        EXPECT_TRUE(channel.queueActivate());
        channel.releaseRemoteApplication();
        EXPECT_TRUE(channel.hasNoRemoteTarget());
    }
    EXPECT_EQ(application.frames().size(), 6u);
    ASSERT_EQ(plugin.frames().size(), 7u);
    EXPECT_EQ(plugin.frames()[6].code, 42609u);
}

TEST_F(RemoteControlTest, CommandsWithoutTargetAreDroppedAndReleaseEnds) {
    std::ostringstream log;
    testsupport::LogSinkGuard guard(&log);
    LayoutAppPeer application(automation());
    ProcessRemoteChannel channel(folder_);
    EXPECT_FALSE(channel.sendRemoteCommand(remote::kStartExport, "abc"));
    EXPECT_FALSE(channel.queueActivate());
    channel.releaseRemoteApplication();
    // The worker still runs: a command with a target arrives.
    channel.setRemoteApplication(InDesign::ApplicationID);
    EXPECT_TRUE(channel.sendRemoteCommand(remote::kSaveDetails, "a"));
    ASSERT_TRUE(application.waitForFrames(2, 10s));
    EXPECT_EQ(application.frames()[1].payload, "61");
    guard.restore();
    EXPECT_NE(log.str().find("no layout application chosen"), std::string::npos) << log.str();
}

TEST_F(RemoteControlTest, AStallingApplicationNeitherHoldsTheCallerNorTheQueue) {
    std::ostringstream log;
    testsupport::LogSinkGuard guard(&log);
    LayoutAppPeer application(automation(), LayoutAppPeer::Mode::Stall);
    ProcessRemoteChannel channel(folder_, 300ms);
    channel.setRemoteApplication(InDesign::ApplicationID);
    // Both calls return while the application holds its first answer.
    EXPECT_TRUE(channel.sendRemoteCommand(remote::kCreateLayout, "1"));
    EXPECT_TRUE(channel.sendRemoteCommand(remote::kSaveDetails, "2"));
    ASSERT_TRUE(application.waitForFrames(1, 10s));
    // Every held answer times out in turn; release then ends.
    channel.releaseRemoteApplication();
    ASSERT_TRUE(application.waitForFrames(4, 10s));
    application.letGo();
    channel.setRemoteApplication(InDesign::ApplicationID);
    EXPECT_TRUE(channel.queueActivate());
    ASSERT_TRUE(application.waitForFrames(5, 10s));
    std::vector<std::uint32_t> codes;
    for (const auto& frame : application.frames())
        codes.push_back(frame.code);
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{0x61637476, 0x73616E59, 0x61637476, 0x73617659,
                                                 0x61637476}));
    guard.restore();
    EXPECT_NE(log.str().find("WARN"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("in time"), std::string::npos) << log.str();
}

TEST_F(RemoteControlTest, FailedDeliveriesAreLoggedAndTheNextCommandTriesAgain) {
    std::ostringstream log;
    testsupport::LogSinkGuard guard(&log);
    // A regular file where the window's socket should be, and a refusing
    // application: neither gets a command, each failure is logged.
    std::ofstream(window(5)) << "not a socket";
    ProcessRemoteChannel channel(folder_, 2s);
    channel.setRemoteWindow(5);
    EXPECT_TRUE(channel.queueActivate());
    channel.releaseRemoteApplication();
    {
        LayoutAppPeer refusing(automation(), LayoutAppPeer::Mode::Refuse);
        channel.setRemoteApplication(InDesign::ApplicationID);
        EXPECT_TRUE(channel.queueActivate());
        channel.releaseRemoteApplication();
    }
    // Nobody at all listening, then the application comes.
    channel.setRemoteApplication(InDesign::ApplicationID);
    EXPECT_TRUE(channel.queueActivate());
    channel.releaseRemoteApplication();
    LayoutAppPeer application(automation());
    channel.setRemoteApplication(InDesign::ApplicationID);
    EXPECT_TRUE(channel.queueActivate());
    ASSERT_TRUE(application.waitForFrames(1, 10s));
    channel.releaseRemoteApplication();
    guard.restore();
    const std::string text = log.str();
    EXPECT_NE(text.find("no layout application listens on " + window(5)), std::string::npos)
        << text;
    // Release returns once the worker has taken the commands, not once it
    // has tried them, so which of the later failures is logged first, and
    // whether the one with nobody listening reaches the application that
    // comes next, depends on timing: at least one of them is logged.
    EXPECT_TRUE(text.find("closed without an answer") != std::string::npos ||
                text.find("command not sent to " + automation()) != std::string::npos ||
                text.find("no layout application listens on " + automation()) != std::string::npos)
        << text;
}

// A command for the application that also names a window brings that
// window to the front after each delivery to the application, whether the
// application took it or refused it.
TEST_F(RemoteControlTest, TheWindowNamedWithTheApplicationIsBroughtForward) {
    for (const auto mode : {LayoutAppPeer::Mode::Acknowledge, LayoutAppPeer::Mode::Refuse}) {
        SCOPED_TRACE(mode == LayoutAppPeer::Mode::Refuse ? "refusing" : "taking");
        LayoutAppPeer application(automation(), mode);
        LayoutAppPeer plugin(window(9));
        ProcessRemoteChannel channel(folder_, 2s);
        channel.setRemoteApplication(InDesign::ApplicationID);
        channel.setRemoteWindow(9);
        EXPECT_TRUE(channel.sendRemoteCommand(remote::kSaveDetails, "a"));
        // One activation per command: the activate and the save.
        ASSERT_TRUE(plugin.waitForFrames(2, 10s));
        channel.releaseRemoteApplication();
        const auto frames = plugin.frames();
        ASSERT_EQ(frames.size(), 2u);
        for (const auto& frame : frames) {
            EXPECT_EQ(frame.code, 42609u);
            EXPECT_EQ(frame.payload, "");
        }
        // The commands themselves go to the application only (a refusing
        // one closes before it reads them).
        if (mode == LayoutAppPeer::Mode::Acknowledge) {
            const auto toApplication = application.frames();
            ASSERT_EQ(toApplication.size(), 2u);
            EXPECT_EQ(toApplication[0].code, 0x61637476u);
            EXPECT_EQ(toApplication[1].code, 0x73617659u);
        }
    }
}

TEST_F(RemoteControlTest, ThePluginWindowIsTheOnlyWindowSocketOfThisUser) {
    ProcessRemoteChannel channel(folder_);
    EXPECT_EQ(channel.findWindow("TSIllWndProc", "TSIllWndProc"), 0);
    std::ofstream(window(3)) << "a file, not a socket";
    EXPECT_EQ(channel.findWindow("TSIllWndProc", "TSIllWndProc"), 0);
    LayoutAppPeer first(window(42));
    EXPECT_EQ(channel.findWindow("TSIllWndProc", "TSIllWndProc"), 42);
    LayoutAppPeer second(window(43));
    EXPECT_EQ(channel.findWindow("TSIllWndProc", "TSIllWndProc"), 0) << "two: no choice";
}

} // namespace remote_control_test
