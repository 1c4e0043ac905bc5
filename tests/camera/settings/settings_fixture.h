// What the settings tests share: host XML in and out, camera answers, and a configuration connection whose
// pending parameters and queued requests a test reads.
#ifndef CORVANE_TESTS_CAMERA_SETTINGS_SETTINGS_FIXTURE_H_
#define CORVANE_TESTS_CAMERA_SETTINGS_SETTINGS_FIXTURE_H_

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/request_queue.h"

namespace corvane::test {

// Parses one XML text; the test fails on a text that does not parse.
inline std::unique_ptr<TiXmlDocument> ParseXml(const std::string& text) {
  auto document = std::make_unique<TiXmlDocument>();
  document->Parse(text.c_str());
  EXPECT_FALSE(document->Error()) << text << ": " << document->ErrorDesc();
  return document;
}

// The node and its children as compact XML.
inline std::string PrintXml(const TiXmlNode& node) {
  TiXmlPrinter printer;
  printer.SetStreamPrinting();
  node.Accept(&printer);
  return printer.Str();
}

// What a parent element holds, as compact XML: "" when nothing was written into it.
inline std::string Children(const TiXmlElement& parent) {
  std::string text;
  for (const TiXmlNode* child = parent.FirstChild(); child != nullptr; child = child->NextSibling())
    text += PrintXml(*child);
  return text;
}

}  // namespace corvane::test

#endif  // CORVANE_TESTS_CAMERA_SETTINGS_SETTINGS_FIXTURE_H_
