// The two XML libraries' file routines behind one face, so that every file-store test runs against both.
#ifndef CORVANE_TESTS_FRAMEWORK_STORE_XML_FILE_SIDES_H_
#define CORVANE_TESTS_FRAMEWORK_STORE_XML_FILE_SIDES_H_

#include <tinyxml.h>
#include <tinyxml2.h>

#include <optional>
#include <string>

#include "framework/store/safe_xml_file.h"

namespace corvane::test {

struct SaveOutcome {
  bool saved = false;
  int error_code = 0;
  std::string error_text;
};

// Each side: Save parses the XML text into a document of its library and saves it; Load loads and prints
// compactly; Reprint is what Load gives for a file that held the text.
struct TinyXmlSide {
  static constexpr int kFileErrorCode = TiXmlBase::TIXML_ERROR_OPENING_FILE;

  static SaveOutcome Save(const std::string& file, const std::string& xml) {
    TiXmlDocument document;
    document.Parse(xml.c_str());
    const bool saved = SafeSaveXmlDocument(document, file);
    return {saved, document.ErrorId(), document.ErrorDesc()};
  }

  static std::optional<std::string> Load(const std::string& file) {
    TiXmlDocument document;
    if (!SafeLoadXmlDocument(document, file)) {
      if (document.FirstChild() != nullptr) return "a failed load left content behind";
      return std::nullopt;
    }
    return Print(document);
  }

  static std::string Reprint(const std::string& xml) {
    TiXmlDocument document;
    document.Parse(xml.c_str());
    return Print(document);
  }

 private:
  static std::string Print(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    document.Accept(&printer);
    return printer.Str();
  }
};

struct TinyXml2Side {
  static constexpr int kFileErrorCode = tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED;

  static SaveOutcome Save(const std::string& file, const std::string& xml) {
    tinyxml2::XMLDocument document;
    document.Parse(xml.c_str());
    const tinyxml2::XMLError result = SafeSaveXml2Document(document, file);
    SaveOutcome outcome{result == tinyxml2::XML_SUCCESS, result, document.ErrorStr()};
    // The result is the document's own error code.
    if (result != document.ErrorID()) outcome.error_text = "result differs from the document's error";
    return outcome;
  }

  static std::optional<std::string> Load(const std::string& file) {
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLError result = SafeLoadXml2Document(document, file);
    if (result != tinyxml2::XML_SUCCESS) {
      if (document.FirstChild() != nullptr) return "a failed load left content behind";
      return std::nullopt;
    }
    return Print(document);
  }

  static std::string Reprint(const std::string& xml) {
    tinyxml2::XMLDocument document;
    document.Parse(xml.c_str());
    return Print(document);
  }

 private:
  static std::string Print(const tinyxml2::XMLDocument& document) {
    tinyxml2::XMLPrinter printer(nullptr, /*compact=*/true);
    document.Print(&printer);
    return printer.CStr();
  }
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_FRAMEWORK_STORE_XML_FILE_SIDES_H_
