// The descriptor's base operations that do something: the HTTP option list and the select call.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <tinyxml.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/select/select_sets.h"
#include "support/test_descriptor.h"

namespace corvane::test {
namespace {

TEST(Descriptor, HttpConfigOptionsListThePreferredOneFirst) {
  struct Case {
    std::int32_t preferred;
    const char* options;  // null: no attribute
  };
  const Case cases[] = {{1, "1,2,3,4"}, {3, "3,1,2,4"}, {4, "4,1,2,3"}, {7, "7,1,2,3,4"}, {0, nullptr}, {-1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferred);
    Descriptor().Reset();
    Descriptor().preferred_http_option = c.preferred;
    TiXmlElement devices("Devices");
    Descriptor().AddHttpConfigOptions(devices);
    if (c.options)
      EXPECT_STREQ(devices.Attribute("HttpConfigOptions"), c.options);
    else
      EXPECT_EQ(devices.FirstAttribute(), nullptr);
  }
  Descriptor().Reset();
}

TEST(Descriptor, TheBaseSelectPausesFirstTheCameraOneDoesNot) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  clock::ManualClock clock(0, 0);
  SelectSets sets;
  auto select_ready = [&](auto&& select) {
    sets.Clear(fds[0]);
    FdAdd(fds[0], sets.read());
    return select(fds[0] + 1, sets.read(), sets.write(), sets.except());
  };

  Descriptor().Reset();
  EXPECT_EQ(select_ready([](int n, fd_set* r, fd_set* w, fd_set* e) { return Descriptor().Select(n, r, w, e); }), 1);
  EXPECT_EQ(clock.steady_ns(), 0);
  EXPECT_EQ(select_ready([](int n, fd_set* r, fd_set* w, fd_set* e) {
              return Descriptor().ipPluginInstance::Select(n, r, w, e);
            }),
            1);
  EXPECT_EQ(clock.steady_ns(), 10'000'000);
  EXPECT_TRUE(FdIsSet(fds[0], sets.read()));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace corvane::test
