// What every document that the plug-in builds starts from: an XML declaration without attributes and the
// root element Tolm. TinyXML elements are owned by their parents.
#ifndef CORVANE_FRAMEWORK_XML_XML_BUILDER_H_
#define CORVANE_FRAMEWORK_XML_XML_BUILDER_H_

#include <tinyxml.h>

// Gives the document the XML declaration and an empty Tolm root, and returns the root.
TiXmlElement& StartTolmDocument(TiXmlDocument& document);

// Appends a new child element and returns it.
TiXmlElement& AddElement(TiXmlNode& parent, const char* name);

#endif  // CORVANE_FRAMEWORK_XML_XML_BUILDER_H_
