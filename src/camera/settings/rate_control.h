// The rate-control model of a video stream: how the camera's encoder spends bits, mirrored from and into one
// subtree of the host's XML.
//
//   StreamSettings "StreamSettings"          (under the host's Channel element)
//     RateControl "RateControl"
//       CQ, CBR, MINMAX, CVBR                "Default"="1", "Selected"="1" when so
//         Quality (step form), Quality (range form), MinimumBitrate, MaximumBitrate, TargetBitrate
//
// SS::StreamSettings owns its RateControlXMLClass, which owns up to four mode entries (SS::BitrateXmlClass),
// indexed by mode number: CQ 0 (constant quality), CBR 1, MINMAX 2, CVBR 3 (constant quality under a bit-rate
// ceiling). Each entry owns the settings variables of its mode. Every object is held through boost::shared_ptr
// and an empty pointer means absent. One entry is the selected mode; after a host read several, or none, may
// be. Units as the camera classes use them: bit rates in kilobits per second; "Quality" 1..10 in CQ and a
// percentage 1..100 in CVBR.
//
// This model knows nothing of cameras; corvane::VivotekStreamSettings derives from SS::StreamSettings and keeps
// it in step with one. Writers attach an element only when something was written inside it. Reads create
// what the XML holds and empty what fails to read. Loop thread only.
#ifndef CORVANE_CAMERA_SETTINGS_RATE_CONTROL_H_
#define CORVANE_CAMERA_SETTINGS_RATE_CONTROL_H_

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <utility>

#include "camera/settings/settings_variables.h"

class TiXmlElement;

namespace SS {

// Mode numbers, which are also the entry indexes.
enum RateControlMode : int {
  kNoMode = -1,
  kCQ = 0,
  kCBR = 1,
  kMinMax = 2,
  kCVBR = 3,
};
inline constexpr int kModeCount = 4;

// The selected and isDefault words of an entry.
enum EntryFlag : std::uint32_t {
  kFlagClear = 0,
  kFlagSet = 1,
  kFlagNeverSet = 2,  // at construction, until a SelectMode or a read touches it
};

class BitrateXmlClass {
 public:
  explicit BitrateXmlClass(std::string entryName) : name(std::move(entryName)) {}

  // Nothing, and false, for an empty slot, a disabled entry or no parent. Otherwise the entry's element with
  // "Default"="1" / "Selected"="1" when those words are 1, then its five variables in field order; attached
  // only when a variable was written.
  static bool WriteXml(const boost::shared_ptr<BitrateXmlClass>& entry, TiXmlElement* parent);
  // "Default" and "Selected" become 1 when the attribute begins with '1', else 0. Then the range "Quality",
  // the step "Quality", MinimumBitrate, MaximumBitrate, TargetBitrate. True when any variable was read (the
  // attributes alone do not count).
  bool ReadXml(const TiXmlElement& element);

  bool IsSelected() const { return selected == kFlagSet; }

  StepSlot qualityStep;
  RangeSlot qualityRange;
  RangeSlot minimumBitrate;
  RangeSlot maximumBitrate;
  RangeSlot targetBitrate;
  std::uint32_t selected = kFlagNeverSet;
  std::uint32_t isDefault = kFlagNeverSet;  // carried between host documents only
  std::string name;                         // "CQ", "CBR", "MINMAX" or "CVBR"
  bool enabled = true;                      // only enabled entries are written
};

using EntrySlot = boost::shared_ptr<BitrateXmlClass>;

// Reads parent's first child element called `name` into the slot, making an entry when the slot is empty. No
// such child: false, slot untouched. A read that yields no variable empties the slot (also an entry that was
// there) and gives false.
bool ReadBitrateEntry(EntrySlot& slot, const TiXmlElement* parent, const std::string& name);

class RateControlXMLClass {
 public:
  // The element names of the entries, by mode number.
  static constexpr std::array<const char*, kModeCount> kEntryNames = {"CQ", "CBR", "MINMAX", "CVBR"};

  explicit RateControlXMLClass(std::string controlName = "RateControl") : name(std::move(controlName)) {}

  // Every existing entry is selected when its index is `mode` and deselected otherwise. A mode of -1, or of an
  // absent entry, leaves none selected.
  void SelectMode(int mode);
  // The first existing entry, in index order, whose selected word is 1; -1 when none.
  int GetSelectedMode() const;

  EntrySlot& entry(int mode) { return entries[static_cast<std::size_t>(mode)]; }
  const EntrySlot& entry(int mode) const { return entries[static_cast<std::size_t>(mode)]; }
  // The entry, made with its element name when absent.
  BitrateXmlClass& MakeEntry(int mode);

  // The "RateControl" element with the entries CQ, CBR, MINMAX, CVBR; attached only when an entry was written.
  static bool WriteXml(const boost::shared_ptr<RateControlXMLClass>& rateControl, TiXmlElement* parent);
  // ReadBitrateEntry for the children "CQ", "CBR", "MINMAX", "CVBR"; true when any of them read.
  bool ReadXml(const TiXmlElement& element);

  std::array<EntrySlot, kModeCount> entries;
  std::string name;
};

class StreamSettings {
 public:
  explicit StreamSettings(std::string settingsName = "StreamSettings") : name(std::move(settingsName)) {}
  virtual ~StreamSettings();
  StreamSettings(const StreamSettings&) = delete;
  StreamSettings& operator=(const StreamSettings&) = delete;

  // Writes the settings' subtree ("StreamSettings" holding "RateControl") as the last child of parent, the
  // host's Channel element. Nothing, and false, when the settings, their rate control or the parent are
  // absent, or when no entry has a variable to write.
  static bool WriteRateControlXml(const boost::shared_ptr<StreamSettings>& settings, TiXmlElement* parent);
  static bool WriteRateControlXml(const StreamSettings& settings, TiXmlElement* parent);
  // Reads element's "RateControl" child (element is the host's "StreamSettings" element) into the settings.
  // False without element or child. An existing rate control is read into; otherwise one is made, and removed
  // again when the read yields nothing. Throws boost::bad_lexical_cast for a bad "Min" or "Max".
  static bool ReadRateControlXml(const TiXmlElement* element, StreamSettings& settings);
  static bool ReadRateControlXml(const TiXmlElement* element, const boost::shared_ptr<StreamSettings>& settings);

  boost::shared_ptr<RateControlXMLClass> rateControl;
  std::string name;  // the element name; always "StreamSettings"
};

// The CQ entry's range "Quality" value; -1 when requireSelection is set and CQ is not the selected mode, and
// -1 when the CQ entry or its range "Quality" is absent.
int GetRateControlValue(const StreamSettings& settings, bool requireSelection);
// Stores value as the CQ entry's range "Quality" value; nothing when the entry or the variable is absent.
void SetRateControlValue(StreamSettings& settings, unsigned value);

// A frame's width, height and the frame rate.
struct Dimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rate = 0;
};
// width x height x rate x factor x scale / 1000 in single precision, truncated toward zero (held to the
// 64-bit range; a NaN scale gives 0).
std::int64_t EstimateBitrate(const Dimensions& dimensions, std::uint8_t factor, float scale);

}  // namespace SS

#endif  // CORVANE_CAMERA_SETTINGS_RATE_CONTROL_H_
