// The real executable on a virtual X display: it opens its window on a file
// and ends with 0 on a quit request, saving its configuration on the way.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace quern::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool onPath(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (fs::exists(fs::path(dir) / name)) return true;
  return false;
}

// A child process started with extra environment entries; killed if left running.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.push_back(*e);
    for (const std::string& e : env) envs.push_back(e);
    std::vector<char*> a, v;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : envs) v.push_back(const_cast<char*>(s.c_str()));
    v.push_back(nullptr);
    if (posix_spawnp(&pid_, a[0], nullptr, nullptr, a.data(), v.data()) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  bool running() {
    if (done_) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) finish(status);
    return !done_;
  }
  // The exit code, or -1 when it did not end normally within the time.
  int wait(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    return done_ ? code_ : -1;
  }
  void signal(int sig) { kill(pid_, sig); }

 private:
  void finish(int status) {
    done_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid_ = -1;
  bool done_ = false;
  int code_ = -1;
};

class RealWindow : public ScratchDirTest {
 protected:
  RealWindow() : ScratchDirTest("quern-xvfb-") {}

  void SetUp() override {
    ScratchDirTest::SetUp();
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    // Xvfb picks a free display itself and writes its number to the pipe:
    // other people's servers on this machine stay out of the way. Without
    // -noreset the server resets when its last client leaves, and a client
    // connecting in that moment is refused.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                                             "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
                                    std::vector<std::string>{});
    close(fds[1]);
    ASSERT_TRUE(xvfb_->started());
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report a display";
    display_ = ":" + number;
    fs::create_directories(path("data/velmarsh/quern-sheets"));
    write("data/velmarsh/quern-sheets/quern-sheets.cfg", "splash_ms = 300\nzoom = 1.2\n");
    file_ = write("book.qusheet", "# quern sheet 1\nA1\t2\nA2\t=A1*21\n");
  }

  void TearDown() override {
    if (xvfb_) {
      xvfb_->signal(SIGTERM);
      xvfb_->wait(3000ms);
    }
    ScratchDirTest::TearDown();
  }

  std::unique_ptr<Child> startQuern() {
    return std::make_unique<Child>(std::vector<std::string>{QUERN_EXE, file_},
                                   std::vector<std::string>{"DISPLAY=" + display_, "XDG_DATA_HOME=" + path("data"),
                                                            "SDL_VIDEO_DRIVER=x11"});
  }

  bool windowShown() {
    if (!onPath("xdotool")) return true;
    Child search({"xdotool", "search", "--sync", "--name", "quern sheets"}, {"DISPLAY=" + display_});
    return search.wait(15000ms) == 0;
  }

  std::string display_;
  std::string file_;
  std::unique_ptr<Child> xvfb_;
};

TEST_F(RealWindow, OpensAFileAndQuitsWithZeroOnATerminationRequest) {
  auto quern = startQuern();
  ASSERT_TRUE(quern->started());
  ASSERT_TRUE(windowShown());
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(quern->running()) << "the window ended by itself";
  quern->signal(SIGTERM);  // the platform turns it into a quit request
  EXPECT_EQ(quern->wait(20000ms), 0);
  // Shutdown saved the configuration, zoom included.
  std::string cfg = contents("data/velmarsh/quern-sheets/quern-sheets.cfg");
  EXPECT_NE(cfg.find("zoom = 1.2"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("# quern sheets configuration"), std::string::npos);
}

// Typing into the window over xdotool: a number into A1, entered. The
// keys go to the focused window through the X test extension.
void typeIntoA1(const std::string& display) {
  const std::vector<std::string> env = {"DISPLAY=" + display};
  Child focus({"xdotool", "search", "--name", "quern sheets", "windowfocus", "--sync"}, env);
  focus.wait(15000ms);
  Child type({"xdotool", "type", "--delay", "40", "77"}, env);
  type.wait(15000ms);
  Child enter({"xdotool", "key", "--delay", "40", "Return"}, env);
  enter.wait(15000ms);
  std::this_thread::sleep_for(500ms);
}

// The text of the work kept beside the configuration ("" when none is).
std::string keptWork(const std::string& prefDir) {
  std::string found;
  for (const auto& entry : fs::directory_iterator(prefDir)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("recovered", 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    found.assign(std::istreambuf_iterator<char>(in), {});
  }
  return found;
}

// The terminal that started the window closing, or the display going away,
// ends the program as a termination request does: with the work kept.
TEST_F(RealWindow, AHangUpKeepsTheWork) {
  if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
  auto quern = startQuern();
  ASSERT_TRUE(windowShown());
  std::this_thread::sleep_for(500ms);
  typeIntoA1(display_);
  quern->signal(SIGHUP);
  EXPECT_EQ(quern->wait(20000ms), 0);
  EXPECT_NE(keptWork(path("data/velmarsh/quern-sheets")).find("A1\t77"), std::string::npos);
}

TEST_F(RealWindow, ALostDisplayKeepsTheWork) {
  if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
  auto quern = startQuern();
  ASSERT_TRUE(windowShown());
  std::this_thread::sleep_for(500ms);
  typeIntoA1(display_);
  xvfb_->signal(SIGKILL);
  xvfb_->wait(5000ms);
  quern->wait(20000ms);
  EXPECT_FALSE(quern->running()) << "the program ends with its display";
  EXPECT_NE(keptWork(path("data/velmarsh/quern-sheets")).find("A1\t77"), std::string::npos);
}

TEST_F(RealWindow, CtrlQQuitsWithZero) {
  if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
  auto quern = startQuern();
  ASSERT_TRUE(quern->started());
  ASSERT_TRUE(windowShown());
  std::this_thread::sleep_for(500ms);
  Child key({"xdotool", "search", "--name", "quern sheets", "windowfocus", "--sync", "key", "--clearmodifiers",
             "ctrl+q"},
            {"DISPLAY=" + display_});
  // xdotool may fail once the window it waits on is gone: the quit is
  // what counts, so its own exit code is not.
  key.wait(15000ms);
  EXPECT_EQ(quern->wait(20000ms), 0);
}

}  // namespace
}  // namespace quern::testing
