// The real parallel-port back ends: which ports the system lists, and refusing the rest.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "app/PortSelector.h"
#include "platform/EndRequest.h"
#include "platform/linux/BrokenPipes.h"
#include "platform/linux/DirectPort.h"
#include "platform/linux/ParportList.h"
#include "platform/linux/PpdevPort.h"
#include "platform/linux/Signals.h"
#include "platform/sim/ScriptedDialogs.h"

using namespace lumivex;
namespace fs = std::filesystem;

namespace {
// A throwaway directory tree in the shape the port listing reads: one directory per port, each
// with a base-addr file. The process id in its name keeps test programs running at the same time
// apart, and the constructor first removes whatever an earlier run with the same id left behind.
struct FakeProc {
    fs::path root = fs::temp_directory_path() / ("lumivex-parport-" + std::to_string(::getpid()));
    FakeProc() {
        fs::remove_all(root);
        add("parport0", "888\t1912\n");
        add("parport1", "632\t-1\n");
        add("parport2", "junk\n");
        // Empty text makes add() create the directory but no base-addr file, so the listing also
        // meets an entry with nothing to read.
        add("default", "");
    }
    ~FakeProc() { fs::remove_all(root); }
    void add(const std::string& dir, const std::string& text) {
        fs::create_directories(root / dir);
        if (!text.empty()) std::ofstream(root / dir / "base-addr") << text;
    }
};
}  // namespace

TEST(ParportList, ReadsTheBaseAddressesTheKernelLists) {
    FakeProc proc;
    auto ports = listParallelPorts(proc.root.string());
    // Four entries go in and two come out: "junk" holds no number and "default" has no file. The
    // base is the first number of the line, so 888 is taken and 1912 is not.
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].number, 0);
    EXPECT_EQ(ports[0].base, 888);
    EXPECT_EQ(ports[1].base, 632);
    EXPECT_EQ(findParallelPort(632, proc.root.string())->number, 1);
    EXPECT_FALSE(findParallelPort(956, proc.root.string()));
}

TEST(PpdevPort, RefusesAnAddressThatIsNoParallelPort) {
    FakeProc proc;
    std::string error;
    EXPECT_FALSE(PpdevPort::open(956, error, proc.root.string()));
    EXPECT_EQ(error, "No parallel port at address 956 is known to the system");
    // A listed port whose device cannot be opened is reported with the system's reason.
    EXPECT_FALSE(PpdevPort::open(888, error, proc.root.string(), "/nonexistent/parport"));
    // The port's number is appended to the device prefix: 888 belongs to parport0, hence the 0 at
    // the end of the path.
    EXPECT_NE(error.find("Cannot open /nonexistent/parport0"), std::string::npos);
}

TEST(DirectPort, RefusesAnAddressThatIsNoParallelPort) {
    FakeProc proc;
    std::string error;
    EXPECT_FALSE(DirectPort::open(0x80, error, proc.root.string()));
    EXPECT_FALSE(error.empty());
}

TEST(PpdevPort, RealParallelPortWhenTheMachineHasOne) {
    auto ports = listParallelPorts();
    if (ports.empty())
        GTEST_SKIP() << "no parallel port on this machine: the ppdev write test was skipped";
    std::string error;
    auto port = PpdevPort::open(ports[0].base, error);
    if (!port) GTEST_SKIP() << "parallel port present but not usable here: " << error;
    port->PortOut(static_cast<uint16_t>(ports[0].base + 2),
                  1);  // a beam park: safe on any converter
}

TEST(PortSelector, ThePortPanelSaysWhenTheVirtualConverterStandsIn) {
    VirtualConverter vc;
    PortRouter router;
    ScriptedDialogs dialogs;
    Panel panel("Panel8", "Port:=956");
    struct FakePort : PortOutput {
        void PortOut(uint16_t, uint8_t) override {}
        std::string describe() const override { return "a port"; }
    };
    // The factory below captures this by reference, so setting it later changes what the next
    // select() gets.
    bool portThere = false;
    PortSelector ports(
        router, vc,
        [&](const std::string&, int, std::string& error) -> std::unique_ptr<PortOutput> {
            if (portThere) return std::make_unique<FakePort>();
            error = "no port";
            return nullptr;
        },
        dialogs, panel, "");
    ports.select(956);
    EXPECT_EQ(panel.caption(), "Port:=956 (virtual)");
    ports.select(956);  // said once, however often the port is chosen
    EXPECT_EQ(panel.caption(), "Port:=956 (virtual)");
    portThere = true;
    // Choosing the address already selected must ask the factory again; otherwise the caption
    // would keep its "(virtual)" suffix after the port appeared.
    ports.select(956);
    EXPECT_EQ(panel.caption(), "Port:=956");
    EXPECT_EQ(panel.hint(), "Output to a port");
}

TEST(BrokenPipes, AWriteToAPipeWithoutReaderFailsInsteadOfEndingTheProgram) {
    // In a child process, so that the test program's own signal handling stays as it was.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ignoreBrokenPipes();
        int fds[2];
        if (::pipe(fds) != 0) ::_exit(3);
        ::close(fds[0]);
        // The read end is closed, so this write raises SIGPIPE, whose default action would kill
        // the child. With the signal ignored it returns -1 with EPIPE, and the child exits with 0;
        // 3 means that no pipe could be made, 4 any other outcome of the write.
        const ssize_t n = ::write(fds[1], "x", 1);
        ::_exit(n < 0 && errno == EPIPE ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by the signal has no exit code, so this is checked before WEXITSTATUS is
    // read.
    ASSERT_TRUE(WIFEXITED(status))
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {
int parkPipe = -1;
void writeParked(int sig) {
    const char note = static_cast<char>(sig);
    (void)!::write(parkPipe, &note, 1);
}
}  // namespace

// An exit signal to a program whose window thread never comes back to its event loop (stuck,
// or in a loop that takes no events): the fallback parks every converter and ends the program
// with 128 + the signal, without a second signal; the dialogs hear that the end was asked for.
TEST(Signals, AnExitSignalNobodyTakesParksAndEndsTheProgramByItself) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        parkPipe = fds[1];
        installExitSignals(writeParked);
        if (::write(fds[1], "r", 1) != 1) ::_exit(3);
        // The window thread, stuck: it never takes the signal.
        while (!endRequested()) ::usleep(1000);
        if (::write(fds[1], "e", 1) != 1) ::_exit(4);
        for (;;) ::pause();
    }
    ::close(fds[1]);
    char c = 0;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ASSERT_EQ(c, 'r');
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    std::string heard;
    while (::read(fds[0], &c, 1) == 1) heard += c;  // until the child's end closes the pipe
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status))
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(heard, std::string("e") + static_cast<char>(SIGTERM));
}
