// Records a file error of our own in a document's error fields, where the caller of a failed save finds it.
#ifndef CORVANE_FRAMEWORK_STORE_DOCUMENT_ERROR_H_
#define CORVANE_FRAMEWORK_STORE_DOCUMENT_ERROR_H_

#include <string>

class TiXmlDocument;
namespace tinyxml2 {
class XMLDocument;
}

// Afterwards Error() is true, ErrorId() is 2 (the library's "cannot open file") and ErrorDesc() is the text.
void SetFileError(TiXmlDocument& document, const std::string& text);

// Afterwards ErrorID() is XML_ERROR_FILE_COULD_NOT_BE_OPENED and ErrorStr() is the text as it stands.
void SetFileError(tinyxml2::XMLDocument& document, const std::string& text);

#endif  // CORVANE_FRAMEWORK_STORE_DOCUMENT_ERROR_H_
