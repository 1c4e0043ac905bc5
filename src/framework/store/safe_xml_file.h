// Load and save of the plug-in's own XML file, so that a crash or a failing disk never leaves it half written.
//
// A save prints the document first, then writes the whole text to "<name>.pending", forces it to the disk
// and renames it over <name>: the file under the name is only ever replaced by a complete copy, and a save
// that fails or is killed at any point leaves the old or the new content behind. A load prefers a pending
// copy left by a save that did not get to its rename, provided it parses and has a root element, and
// promotes it; a broken pending copy is left in place for the next save to replace.
//
// File names are used as given (a relative name resolves against the working directory). Each call holds
// the name with BusyFileNameLock for its duration, so any thread may call these. Nothing is logged: a save
// reports its failure through its result and the document's error fields.
#ifndef CORVANE_FRAMEWORK_STORE_SAFE_XML_FILE_H_
#define CORVANE_FRAMEWORK_STORE_SAFE_XML_FILE_H_

#include <tinyxml2.h>

#include <string>

class TiXmlDocument;

// True when a file was loaded into the document; on false the document is empty and holds the load error.
bool SafeLoadXmlDocument(TiXmlDocument& document, const std::string& file_name);

// True when the file now holds the document (printed indented). On false, ErrorId() is 2 and ErrorDesc()
// one of "create error <errno> - <text>", "write error ...", "close error ...", "only wrote <n> of <m> bytes"
// or "Failed to rename .xml.pending to .xml file <errno> - <text>"; only the last leaves the pending file.
bool SafeSaveXmlDocument(TiXmlDocument& document, const std::string& file_name);

// The tinyxml2 forms: XML_SUCCESS when loaded or saved, else the document's error code (a failed save
// records XML_ERROR_FILE_COULD_NOT_BE_OPENED with the texts above in ErrorStr()).
tinyxml2::XMLError SafeLoadXml2Document(tinyxml2::XMLDocument& document, const std::string& file_name);
tinyxml2::XMLError SafeSaveXml2Document(tinyxml2::XMLDocument& document, const std::string& file_name);

#endif  // CORVANE_FRAMEWORK_STORE_SAFE_XML_FILE_H_
