// The camera parameter map: the name-to-value answer of a getparam request, and the lookup that lets one
// plug-in serve cameras of several firmware generations.
//
// A setting is looked up under each name that a firmware generation uses for it, older dotted names first;
// the first name present wins, both for reading the value and for writing the setting back. A name found in
// an answer is written back in its setparam form, with every "." replaced by "_". Pure functions.
#ifndef CORVANE_CAMERA_CGI_CAMERA_PARAMS_H_
#define CORVANE_CAMERA_CGI_CAMERA_PARAMS_H_

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/connection/connection.h"

// Exact, case-sensitive names to values: the answer's header lines and, replacing headers of the same name,
// its body's name='value' lines.
using CameraParams = HttpFields;

// Tries the candidates in order; true with `out` at the first one that is a key of `params`. When none is,
// `out` is params.end() and the result false; with no candidates the result is false and `out` untouched.
bool FindParam(const CameraParams& params, const std::vector<std::string>& candidates,
               CameraParams::const_iterator& out);
bool FindParam(const CameraParams& params, std::initializer_list<std::string_view> candidates,
               CameraParams::const_iterator& out);

// The value of the first candidate present, or nothing.
std::optional<std::string> FindValue(const CameraParams& params, std::initializer_list<std::string_view> candidates);

// The name with every "." replaced by "_": the form in which a name found in an answer is written back.
std::string SetparamName(std::string_view name);

// The leading decimal number of a camera's text (blanks and a sign allowed before it), held to the i32
// range; 0 when there are no digits. Camera values are never trusted to fit.
std::int32_t LeadingNumber(std::string_view text);

// Model names and some camera values are compared without regard to ASCII letter case.
bool EqualsNoCase(std::string_view text, std::string_view expected);
std::string Lowercase(std::string_view text);

// printf into a parameter name (names such as "video.enable.%d"); cut at 127 characters.
std::string ParamName(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // CORVANE_CAMERA_CGI_CAMERA_PARAMS_H_
