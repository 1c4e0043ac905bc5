#include "host/printing.h"

#include <gtest/gtest.h>

namespace corvane::host {
namespace {

TEST(HostPrinting, PasswordsAreNeverPrinted) {
  struct Case {
    const char* name;
    const char* xml;
    const char* shown;
  };
  const Case cases[] = {
      {"one device", R"(<Device Number="1" username="root" password="s3cret"/>)",
       R"(<Device Number="1" username="root" password="***"/>)"},
      {"empty stays empty", R"(<Device password=""/>)", R"(<Device password=""/>)"},
      {"every device", R"(<D password="a"/><D password="bb"/>)", R"(<D password="***"/><D password="***"/>)"},
      {"no password", R"(<Tolm Delta="0"/>)", R"(<Tolm Delta="0"/>)"},
      {"cut document", R"(<D password="abc)", R"(<D password="abc)"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutPasswords(c.xml), c.shown) << c.name;
}

}  // namespace
}  // namespace corvane::host
