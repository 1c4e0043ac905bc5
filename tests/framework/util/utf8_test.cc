// Documents that declare no encoding are read as UTF-8: text in another encoding must not cost the reader
// the document.
#include "framework/util/utf8.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

#include "framework/host/host_interface.h"
#include "framework/store/safe_xml_file.h"
#include "framework/xml/xml_builder.h"
#include "support/host_capture.h"
#include "support/manager_fixture.h"

namespace corvane::test {
namespace {

// A byte that starts no valid sequence is widened on its own to the two-byte form of the same code
// point: 0xE9 is 11101001, which splits into C3 (110 00011) and A9 (10 101001). The broken cases
// follow byte by byte, so the overlong C0 AF becomes C3 80 C2 AF and not a slash.
TEST(ValidUtf8, KeepsUtf8AndTakesOtherBytesAsLatin1) {
  struct Case {
    const char* name;
    // Held as std::string because the NUL case passes an explicit length of 3; a plain C string
    // would end after the first letter.
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"ASCII", "Gate 1 <&>", "Gate 1 <&>"},
      {"empty", "", ""},
      {"two, three and four bytes", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7",
       "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7"},
      {"a Latin-1 letter", "Caf\xE9", "Caf\xC3\xA9"},
      {"a lead byte before a quote", "\xE9\"/>", "\xC3\xA9\"/>"},
      {"a lone continuation byte", "a\x80z", "a\xC2\x80z"},
      {"a sequence cut short at the end", "\xE2\x82", "\xC3\xA2\xC2\x82"},
      {"an overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"0xFF", "\xFF", "\xC3\xBF"},
      {"a NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.text), c.expected) << c.name;
}

// A description naming a camera "Caf\xE9" in Latin-1: the host's copy and the own file both parse, and the
// name reads back with its letter.
TEST(ValidUtf8, TheHostsDocumentsAndTheOwnFileStayReadable) {
  TiXmlDocument document;
  TiXmlElement& root = StartTolmDocument(document);
  AddElement(root, "Device").SetAttribute("Name", "Caf\xE9");
  // Here the lead byte is the whole value, so the closing quote follows it directly. A reader that
  // took 0xE9 as the start of a three-byte sequence would swallow the quote and lose the end of
  // the element.
  AddElement(root, "Device").SetAttribute("Name", "\xE9");

  // Needs a root element and a Name on each Device, since neither pointer is checked. The bar
  // after each name keeps the borders between values visible in the comparison.
  const auto names = [](const TiXmlDocument& read) {
    std::string text;
    for (const TiXmlElement* device = read.RootElement()->FirstChildElement("Device"); device != nullptr;
         device = device->NextSiblingElement("Device"))
      text += std::string(device->Attribute("Name")) + "|";
    return text;
  };

  HostCapture host;
  SendXmlDocument(document, kHostRecordDocument);
  const std::vector<std::string> sent = host.Documents(kHostRecordDocument);
  ASSERT_EQ(sent.size(), 1u);
  TiXmlDocument received;
  received.Parse(sent[0].c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  // Stops the test on a parse error, because the lambda would follow a null root.
  ASSERT_FALSE(received.Error()) << received.ErrorDesc() << ": " << sent[0];
  EXPECT_EQ(names(received), "Caf\xC3\xA9|\xC3\xA9|");

  TempDir dir;
  const std::string file = (dir.path() / "corvane.xml").string();
  ASSERT_TRUE(SafeSaveXmlDocument(document, file));
  TiXmlDocument loaded;
  ASSERT_TRUE(SafeLoadXmlDocument(loaded, file)) << loaded.ErrorDesc();
  EXPECT_EQ(names(loaded), "Caf\xC3\xA9|\xC3\xA9|");
}

}  // namespace
}  // namespace corvane::test
