// The platform's events that come from outside the window: a hang-up.
#include "platform/events.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace quern {
namespace {

// A hang-up (the terminal that started the program closed) becomes a quit
// request without breaking a read the program is blocked in at that moment
// (a kernel's pipe, a file): the system goes on with the read.
TEST(Hangup, ArrivesAsAQuitRequestAndLeavesABlockedReadGoingOn) {
  std::signal(SIGHUP, SIG_DFL);
  catchHangup();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pthread_t reader = pthread_self();
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    pthread_kill(reader, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(::write(fds[1], "x", 1), 1);
  });
  char c = 0;
  ssize_t n = ::read(fds[0], &c, 1);
  int err = errno;
  sender.join();
  EXPECT_EQ(n, 1) << std::strerror(err);
  EXPECT_EQ(c, 'x');
  Event event;
  ASSERT_TRUE(waitEvent(&event, 0));
  EXPECT_EQ(event.kind, Event::Kind::Quit);
  ::close(fds[0]);
  ::close(fds[1]);
  std::signal(SIGHUP, SIG_DFL);  // the rest of the tests run as a program that never caught it
}

}  // namespace
}  // namespace quern
