// What the settings tests share: host XML in and out, camera answers, and a configuration connection whose
// pending parameters and queued requests a test reads.
#ifndef CORVANE_TESTS_CAMERA_SETTINGS_SETTINGS_FIXTURE_H_
#define CORVANE_TESTS_CAMERA_SETTINGS_SETTINGS_FIXTURE_H_

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/cgi/config_connection.h"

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

// Queues requests as a camera's connection does; nothing is sent.
class SettingsConnection final : public CHTTPConfigConnection {
 public:
  SettingsConnection() : CHTTPConfigConnection(1) {}
  void ParseCameraParameters(const CameraParams&) override {}

  // The pending name=value items joined with "&" ("" when none), which are then dropped.
  std::string TakePending() {
    if (!HasPendingParams()) return "";
    SendRequest("GET /p");
    std::string text = queue().back();
    Restart();
    text = text.substr(0, text.find(" HTTP/1.0\r\n"));
    return text.substr(text.find('?') + 1);
  }
  // The request lines queued (each text up to " HTTP/1.0"); the queue is left empty.
  std::vector<std::string> TakeQueued() {
    std::vector<std::string> lines;
    for (const std::string& text : queue()) lines.push_back(text.substr(0, text.find(" HTTP/1.0\r\n")));
    Restart();
    return lines;
  }
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_CAMERA_SETTINGS_SETTINGS_FIXTURE_H_
