#include "framework/xml/xml_builder.h"

TiXmlElement& StartTolmDocument(TiXmlDocument& document) {
  document.LinkEndChild(new TiXmlDeclaration("", "", ""));
  return AddElement(document, "Tolm");
}

TiXmlElement& AddElement(TiXmlNode& parent, const char* name) {
  return *parent.LinkEndChild(new TiXmlElement(name))->ToElement();
}
