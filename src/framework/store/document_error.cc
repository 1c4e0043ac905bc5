#include "framework/store/document_error.h"

#include <tinyxml.h>
#include <tinyxml2.h>

// Neither library lets a caller put its own text into a document's error: TinyXML's SetError takes only a
// code and looks its text up, and tinyxml2 keeps SetError private (and unexported). The members are reached
// instead through an explicit instantiation, the one place where C++ does not check access to the names
// given. Each Tag names one member; its instantiation below defines the friend Get(Tag), which returns a
// pointer to that member.
namespace {

template <typename Tag, typename Tag::Type kMember>
struct MemberAccess {
  friend typename Tag::Type Get(Tag) { return kMember; }
};

struct TiXmlErrorDesc {
  using Type = TIXML_STRING TiXmlDocument::*;
  friend Type Get(TiXmlErrorDesc);
};
template struct MemberAccess<TiXmlErrorDesc, &TiXmlDocument::errorDesc>;

struct Xml2ErrorId {
  using Type = tinyxml2::XMLError tinyxml2::XMLDocument::*;
  friend Type Get(Xml2ErrorId);
};
template struct MemberAccess<Xml2ErrorId, &tinyxml2::XMLDocument::_errorID>;

struct Xml2ErrorLine {
  using Type = int tinyxml2::XMLDocument::*;
  friend Type Get(Xml2ErrorLine);
};
template struct MemberAccess<Xml2ErrorLine, &tinyxml2::XMLDocument::_errorLineNum>;

struct Xml2ErrorText {
  using Type = tinyxml2::StrPair tinyxml2::XMLDocument::*;
  friend Type Get(Xml2ErrorText);
};
template struct MemberAccess<Xml2ErrorText, &tinyxml2::XMLDocument::_errorStr>;

}  // namespace

void SetFileError(TiXmlDocument& document, const std::string& text) {
  // SetError keeps the first error of a chain; clear any earlier one so that this one is recorded.
  document.ClearError();
  document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
  document.*Get(TiXmlErrorDesc{}) = text;
}

void SetFileError(tinyxml2::XMLDocument& document, const std::string& text) {
  document.ClearError();
  document.*Get(Xml2ErrorId{}) = tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED;
  document.*Get(Xml2ErrorLine{}) = 0;
  (document.*Get(Xml2ErrorText{})).SetStr(text.c_str());
}
