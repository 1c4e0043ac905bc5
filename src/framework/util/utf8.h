// UTF-8 for the documents that the plug-in writes: they declare no encoding, so the host and the plug-in's
// own file are read as UTF-8, and one byte outside a valid sequence makes a reader misread or reject the
// whole document, every device in it included.
//
// Cameras and hosts hand over names in other encodings too. A byte that does not belong to a valid UTF-8
// sequence (RFC 3629, section 4) is taken as Latin-1 and written as that character's UTF-8 encoding, so
// that the name keeps its letters; valid UTF-8 passes unchanged. Every byte written for such a byte is 0x80 or
// above, so markup stays markup. Reentrant.
#ifndef CORVANE_FRAMEWORK_UTIL_UTF8_H_
#define CORVANE_FRAMEWORK_UTIL_UTF8_H_

#include <string>
#include <string_view>

std::string ValidUtf8(std::string_view text);

#endif  // CORVANE_FRAMEWORK_UTIL_UTF8_H_
