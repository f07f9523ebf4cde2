// The owning descriptor closes what it holds exactly once, and hands it over
// on a move or a release. Each test watches the write end of a pipe: once it
// is closed, the read end sees end of file instead of "try again".
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

using brivna::platform::UniqueFd;

namespace {

struct Pipe {
  UniqueFd reader;
  int writer = -1;  // left for the test to own
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
      reader.reset(ends[0]);
      writer = ends[1];
    }
  }
  bool writer_closed() const {
    char c;
    return ::read(reader.get(), &c, 1) == 0;
  }
  bool writer_open() const {
    char c;
    return ::read(reader.get(), &c, 1) == -1 && errno == EAGAIN;
  }
};

TEST(UniqueFd, ClosesWhatItOwnsWhenItGoes) {
  Pipe p;
  ASSERT_GE(p.writer, 0);
  {
    UniqueFd owner(p.writer);
    EXPECT_TRUE(owner.valid());
    EXPECT_TRUE(owner);
    EXPECT_EQ(owner.get(), p.writer);
    EXPECT_TRUE(p.writer_open());
  }
  EXPECT_TRUE(p.writer_closed());
}

TEST(UniqueFd, AFailedOpenOwnsNothing) {
  UniqueFd none(::open("/nonexistent/brivna", O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(none);
  EXPECT_EQ(none.get(), -1);
  EXPECT_EQ(none.close(), 0);
  UniqueFd empty;
  EXPECT_FALSE(empty.valid());
}

TEST(UniqueFd, MovingHandsOverOwnership) {
  Pipe p;
  ASSERT_GE(p.writer, 0);
  UniqueFd first(p.writer);
  UniqueFd second(std::move(first));
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(second.get(), p.writer);
  first.reset();  // held nothing: closes nothing
  EXPECT_TRUE(p.writer_open());

  UniqueFd& same = second;
  second = std::move(same);  // a move onto itself keeps the descriptor
  EXPECT_TRUE(p.writer_open());
  EXPECT_EQ(second.get(), p.writer);

  // Assigning over a held descriptor closes the old one.
  Pipe q;
  ASSERT_GE(q.writer, 0);
  UniqueFd other(q.writer);
  other = std::move(second);
  EXPECT_TRUE(q.writer_closed());
  EXPECT_TRUE(p.writer_open());
  other.reset();
  EXPECT_TRUE(p.writer_closed());
}

TEST(UniqueFd, ReleaseGivesUpWithoutClosing) {
  Pipe p;
  ASSERT_GE(p.writer, 0);
  int fd = -1;
  {
    UniqueFd owner(p.writer);
    fd = owner.release();
    EXPECT_FALSE(owner.valid());
  }
  EXPECT_EQ(fd, p.writer);
  EXPECT_TRUE(p.writer_open());
  ::close(fd);
  EXPECT_TRUE(p.writer_closed());
}

TEST(UniqueFd, CloseNowReportsAndLeavesNothingToCloseLater) {
  Pipe p;
  ASSERT_GE(p.writer, 0);
  UniqueFd owner(p.writer);
  EXPECT_EQ(owner.close(), 0);
  EXPECT_FALSE(owner.valid());
  EXPECT_TRUE(p.writer_closed());
  EXPECT_EQ(owner.close(), 0);  // nothing held any more
}

}  // namespace
