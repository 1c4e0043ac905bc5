// The model files: the format, and that every built-in model holds what the plug-in reads from a camera of
// its family.
#include "camera/camera_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <map>
#include <string_view>

namespace corvane::camera_sim {
namespace {

// The mark tells a missing parameter from one with an empty value, and it shows up readably in a
// failed comparison. FirstOf gives the same mark, so both can be checked alike.
std::string ValueOf(const CameraModel& model, const std::string& name) {
  const std::string* value = model.parameters.Value(name);
  return value != nullptr ? *value : "<absent>";
}

// Asks only whether the parameter is there, so one with an empty value counts too.
bool Has(const CameraModel& model, const std::string& name) { return model.parameters.Find(name) != nullptr; }

// A parameter name made of its parts.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string name;
  for (const std::string_view part : parts) name.append(part);
  return name;
}

// The first present of the names, as the plug-in looks a value up.
std::string FirstOf(const CameraModel& model, std::initializer_list<std::string> names) {
  // The order of the names decides, not the order of the model file, and a name that is present
  // with an empty value ends the search.
  for (const std::string& name : names) {
    if (model.parameters.Value(name) != nullptr) return *model.parameters.Value(name);
  }
  return "<absent>";
}

// Cuts at each comma and keeps empty pieces: "qcif,cif,4cif" gives three pieces, "a," gives "a"
// and "", and an empty text gives one empty piece, never an empty list.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // Without a further comma the count is npos less start, which substr cuts down to the rest of
    // the text.
    pieces.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return pieces;
    start = comma + 1;
  }
}

// A model that does not load fails the test here but does not end it: the caller goes on with an
// empty model, whose parameters then read as absent.
CameraModel Load(const std::string& name) {
  std::string error;
  auto model = LoadBuiltInModel(name, &error);
  EXPECT_TRUE(model) << error;
  return model ? std::move(*model) : CameraModel{};
}

// The HTTP API version the plug-in takes: the first four characters, 100 without the parameter.
int ApiVersion(const CameraModel& model) {
  const std::string* value = model.parameters.Value("capability_api_httpversion");
  if (value == nullptr) return 100;
  int version = 0;
  // from_chars stops at the first character that is no digit and takes leading zeros: "0301b" is
  // cut to "0301" and gives 301. A value that does not start with a digit leaves the version at 0,
  // below each version expected in these tests.
  std::from_chars(value->data(), value->data() + std::min<std::size_t>(value->size(), 4), version);
  return version;
}

TEST(BuiltInModels, EveryModelIdentifiesItself) {
  const std::vector<std::string> names = BuiltInModelNames();
  // The list is compared as a whole, so a new built-in model has to be added here, in its place in
  // the alphabetical order.
  EXPECT_EQ(names, (std::vector<std::string>{"current", "dome", "legacy_channel", "legacy_dotted",
                                             "legacy_dotted_small", "legacy_global", "server"}));
  // From serial number to the model that has it, so that a clash can name the other model.
  std::map<std::string, std::string> serials;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const CameraModel model = Load(name);
    EXPECT_EQ(model.name, name);
    EXPECT_FALSE(model.description.empty());
    ASSERT_FALSE(model.users.empty());
    EXPECT_EQ(model.users.front().name, "root");
    EXPECT_EQ(model.users.front().role, Role::kAdmin);
    // Identification needs model, serial and firmware, under either generation's name.
    EXPECT_NE(FirstOf(model, {"system.modelname", "system_info_modelname"}), "<absent>");
    const std::string serial = FirstOf(model, {"system.serialnumber", "system_info_serialnumber"});
    // The length also catches a missing serial number, as "<absent>" has only eight characters.
    EXPECT_EQ(serial.size(), 12u);
    // A failed emplace leaves the first entry as it was, so the message names the model that had
    // the serial number before.
    EXPECT_TRUE(serials.emplace(serial, name).second) << "the same serial as " << serials[serial];
    EXPECT_NE(FirstOf(model, {"system.firmwareversion", "system_info_firmwareversion"}), "<absent>");
  }
}

// Each current stream's codec and resolution are among those the camera offers, with a frame rate for each
// offered resolution.
void ExpectConsistentStreams(const CameraModel& model, int channels, int streams) {
  for (int c = 0; c < channels; ++c) {
    const std::string channel = "videoin_c" + std::to_string(c);
    // The sizes belong to the channel and are shared by its streams, so they are read once,
    // outside the loop over the streams.
    const auto sizes = Split(ValueOf(model, "capability_" + channel + "_resolution"));
    for (int s = 0; s < streams; ++s) {
      const std::string stream = channel + "_s" + std::to_string(s);
      SCOPED_TRACE(stream);
      const std::string codec = ValueOf(model, stream + "_codectype");
      EXPECT_NE(ValueOf(model, "capability_videoin_codec").find(codec), std::string::npos);
      // The rates are listed per codec, under one of two names, and have to match the sizes in
      // number: three sizes need three rates for the codec the stream is set to.
      const auto rates = Split(FirstOf(model, {Join({"capability_", channel, "_mode0_maxfps_", codec}),
                                               Join({"capability_", channel, "_", codec, "_maxframerate"})}));
      EXPECT_EQ(rates.size(), sizes.size());
      // The whole name has to match one of the pieces; a search in the unsplit text would also
      // find "cif" inside "4cif".
      EXPECT_NE(std::find(sizes.begin(), sizes.end(), ValueOf(model, stream + "_resolution")), sizes.end());
      EXPECT_EQ(ValueOf(model, Join({stream, "_", codec, "_ratecontrolmode"})), "vbr");
    }
  }
}

TEST(BuiltInModels, CurrentFirmwareStreamsOverRtsp) {
  // The first entry is written out as a tuple to give the list its element type; the others are
  // converted to it.
  for (const auto& [name, channels, streams] : {std::tuple{"current", 1, 2}, {"dome", 1, 2}, {"server", 4, 2}}) {
    SCOPED_TRACE(name);
    const CameraModel model = Load(name);
    // 301 is the first version past the older firmware, whose last is 300, so this check and the
    // "less than 301" of the older models leave no version in between.
    EXPECT_GE(ApiVersion(model), 301);
    EXPECT_EQ(ValueOf(model, "capability_nvideoin"), std::to_string(channels));
    EXPECT_EQ(ValueOf(model, "capability_nmediastream"), std::to_string(streams));
    for (int c = 0; c < channels; ++c) {
      const std::string n = std::to_string(c);
      // One of the three names is enough: the first stands for the whole device, the other two for
      // a single channel.
      EXPECT_NE(FirstOf(model, {"videoin_cmosfreq", "videoin_c" + n + "_cmosfreq", "videoin_c" + n + "_modulation"}),
                "<absent>");
      EXPECT_TRUE(Has(model, "videoin_c" + n + "_mode"));
      for (int s = 0; s < streams; ++s) {
        // A device of more than one channel looks its access names up with the channel.
        const std::string access = channels > 1 ? "network_rtsp_c" + n + "_s" + std::to_string(s) + "_accessname"
                                                : "network_rtsp_s" + std::to_string(s) + "_accessname";
        EXPECT_TRUE(Has(model, access)) << access;
      }
    }
    ExpectConsistentStreams(model, channels, streams);
  }
}

TEST(BuiltInModels, EachOlderFamilyIsRecognisedAsItself) {
  const CameraModel small = Load("legacy_dotted_small");
  // 100 is what ApiVersion gives for a model without the version parameter.
  EXPECT_EQ(ApiVersion(small), 100);
  EXPECT_EQ(ValueOf(small, "video.codectype"), "0");
  EXPECT_EQ(ValueOf(small, "video.size"), "256");
  EXPECT_TRUE(Has(small, "network.accessname"));
  // The current size as the plug-in looks it up: one of the sizes it offers this family, not the 256 code.
  EXPECT_EQ(FirstOf(small, {"videoin_c0_s0_resolution", "video.resolution", "video.size", "video.size.0"}), "320x240");

  const CameraModel dotted = Load("legacy_dotted");
  EXPECT_EQ(ApiVersion(dotted), 100);
  EXPECT_EQ(ValueOf(dotted, "video.codectype"), "0");
  EXPECT_EQ(ValueOf(dotted, "video.size"), "3");
  EXPECT_EQ(ValueOf(dotted, "video.actualmodulation"), "1");

  // The global form has every name of its family; the channel form lacks the global resolutions, so that
  // it is not taken for the global form.
  const CameraModel global = Load("legacy_global");
  const CameraModel channel = Load("legacy_channel");
  // What the two later families share: a version below the current firmware's, and none of the
  // dotted "video.codectype" that marks the two families above.
  for (const CameraModel* model : {&global, &channel}) {
    SCOPED_TRACE(model->name);
    EXPECT_LT(ApiVersion(*model), 301);
    EXPECT_FALSE(Has(*model, "video.codectype"));
    EXPECT_TRUE(Has(*model, "capability_videoin_codec"));
    EXPECT_TRUE(Has(*model, "network_rtsp_s0_accessname"));
  }
  EXPECT_EQ(ApiVersion(channel), 300);  // the last legacy version
  // The two forms also differ in what they hold: the first name found in the global form gives
  // "ntsc", while the channel form gives a number under its channel's own name.
  EXPECT_EQ(FirstOf(global, {"status_videoactualmodulation", "videoin_cmosfreq", "videoin_c0_cmosfreq"}), "ntsc");
  EXPECT_EQ(ValueOf(global, "capability_videoin_resolution"), "qcif,cif,4cif");
  EXPECT_FALSE(Has(channel, "capability_videoin_resolution"));
  EXPECT_EQ(ValueOf(channel, "videoin_c0_cmosfreq"), "50");
  // The channel form already describes its streams as the current firmware does, so it has to pass
  // the same check, with one channel and two streams.
  ExpectConsistentStreams(channel, 1, 2);

  // Each stream class of the older firmware has a model: RTSP over TCP (the small dotted camera, MPEG-4 on
  // the global one and H.264 on the first stream of the channel one), the VCM tunnel (the dotted camera) and
  // Motion JPEG (the channel camera's second stream).
  EXPECT_EQ(ValueOf(global, "videoin_c0_s0_codectype"), "mpeg4");
  EXPECT_EQ(ValueOf(channel, "videoin_c0_s0_codectype"), "h264");
  EXPECT_EQ(ValueOf(channel, "videoin_c0_s1_codectype"), "mjpeg");
  EXPECT_EQ(ValueOf(channel, "network_http_s1_accessname"), "video2.mjpg");
  for (const std::string& name : BuiltInModelNames()) {
    // The prefix of the name and the firmware have to agree for all built-in models, so a new
    // older model needs both "legacy" in front of its name and the firmware line, its own or
    // inherited.
    EXPECT_EQ(Load(name).firmware, name.starts_with("legacy") ? Firmware::kLegacy : Firmware::kCurrent) << name;
  }
}

TEST(BuiltInModels, PanTiltZoomModelsNameTheirPresetsInBothForms) {
  const CameraModel dome = Load("dome");
  EXPECT_EQ(ValueOf(dome, "capability_joystick"), "1");
  EXPECT_EQ(ValueOf(dome, "system_info_modelname").substr(0, 2), "SD");  // joystick speeds up to 127
  EXPECT_EQ(ValueOf(dome, "camctrl_c0_isptz"), "1");
  EXPECT_EQ(ValueOf(dome, "camctrl_c0_preset_i0_name"), "Entrance");
  // Presets are numbered from 0, so i15 present and i16 absent make sixteen places.
  EXPECT_TRUE(Has(dome, "camctrl_c0_preset_i15_name"));
  EXPECT_FALSE(Has(dome, "camctrl_c0_preset_i16_name"));
  // The dome is the current camera with pan/tilt/zoom: what it does not change it keeps, in place.
  const CameraModel current = Load("current");
  // An overridden parameter keeps its position and new ones do not push in front, so the entry at
  // index 5 has the same name in both models.
  EXPECT_EQ(dome.parameters.entries()[5].name, current.parameters.entries()[5].name);
  EXPECT_EQ(ValueOf(dome, "videoin_c0_s0_codectype"), "h264");

  const CameraModel dotted = Load("legacy_dotted");
  EXPECT_EQ(ValueOf(dotted, "camctrl.presetname.0"), "Home");
  EXPECT_FALSE(Has(dotted, "capability_joystick"));
  // The current camera has the same parameter set to 0, so the dome's 1 checked above has to come
  // from the dome's own file.
  EXPECT_EQ(ValueOf(current, "camctrl_c0_isptz"), "0");
}

// Stands in for the built-in models as the source that "extends" reads from; nullopt means that
// there is no such model. The texts are static because the caller gets only a view of them. loop_a
// and loop_b extend each other, for the depth limit.
std::optional<std::string_view> Library(std::string_view name) {
  static const std::map<std::string, std::string, std::less<>> kTexts = {
      {"base", "model base\ndescription the base\nfirmware legacy\n[users]\nroot admin\n[parameters]\na=1\nb.c=2\n"},
      {"loop_a", "model loop_a\nextends loop_b\n"},
      {"loop_b", "model loop_b\nextends loop_a\n"},
  };
  // The map's transparent comparison allows this search by string_view without making a string of
  // it.
  const auto found = kTexts.find(name);
  if (found == kTexts.end()) return std::nullopt;
  return std::string_view(found->second);
}

TEST(ModelFile, ReadsHeaderSectionsAndVariables) {
  // One text for many rules at once: a comment before the header, a line ending in CRLF whose CR
  // must not get into the name, a blank line, an indented comment, and a section with two
  // variables.
  const char* text =
      "# a comment\n"
      "model derived\r\n"
      "extends base\n"
      "\n"
      "[users]\n"
      "guest viewer\n"
      "root operator\n"
      "[parameters]\n"
      "   # an indented comment\n"
      "b_c=changed\n"
      "x=  blanks, = and {braces} stay  \n"
      "[parameters c=0..1 codec=h264,mjpeg]\n"
      "v_c{c}_{codec}=ch{c+1}\n";
  std::string error;
  const auto model = ParseModel(text, Library, &error);
  ASSERT_TRUE(model) << error;
  EXPECT_EQ(model->name, "derived");
  // The text sets neither a description nor a firmware, so this and the next value come from the
  // base model.
  EXPECT_EQ(model->description, "the base");
  EXPECT_EQ(model->firmware, Firmware::kLegacy);
  // The text lists guest first, but root already has its place from the base model, so only its
  // role changes and guest goes after it.
  ASSERT_EQ(model->users.size(), 2u);
  EXPECT_EQ(model->users[0].role, Role::kOperator);  // root, replaced in place
  EXPECT_EQ(model->users[1].name, "guest");
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& entry : model->parameters.entries()) entries.emplace_back(entry.name, entry.value);
  // "b_c" sets the base's "b.c": dot and underscore count as the same in a lookup, and the first
  // spelling stays. The braces in x remain because its section has no variables. In the last
  // section the second variable runs fastest, and {c+1} adds to c, so c=0 gives "ch1" for both
  // codecs before c=1 gives "ch2".
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"a", "1"},
                                                                       {"b.c", "changed"},
                                                                       {"x", "  blanks, = and {braces} stay  "},
                                                                       {"v_c0_h264", "ch1"},
                                                                       {"v_c0_mjpeg", "ch1"},
                                                                       {"v_c1_h264", "ch2"},
                                                                       {"v_c1_mjpeg", "ch2"}}));
}

TEST(ModelFile, NamesTheLineOfEachFault) {
  const struct {
    const char* text;
    const char* error;  // or the end of it, for a fault inside an extended model
  } cases[] = {
      {"", "the model is empty: it begins with a \"model NAME\" line"},
      {"[parameters]\na=1\n", "line 1: the model begins with a \"model NAME\" line"},
      {"extends base\n", "line 1: the model begins with a \"model NAME\" line"},
      {"model m\nmodel n\n", "line 2: \"model\" is no header line here (model, extends, description, firmware)"},
      {"model m\nfirmware 1\n", "line 2: a firmware line is \"firmware current\" or \"firmware legacy\""},
      {"model m\nfirmware legacy\nfirmware legacy\n",
       "line 3: \"firmware\" is no header line here (model, extends, description, firmware)"},
      {"model m\n[streams]\n", "line 2: \"streams\" is no section (users, parameters)"},
      {"model m\n[parameters\n", "line 2: a section line is \"[users]\" or \"[parameters ...]\""},
      {"model m\n[parameters]\na=1\n\na=2\n", "line 5: parameter \"a\" is already set on line 3"},
      {"model m\n[parameters]\nno equals\n", "line 3: a parameter line is NAME=VALUE"},
      {"model m\n[parameters]\na b=1\n", "line 3: a parameter's name is letters, digits, \"_\", \".\" and \"-\""},
      {"model m\n[parameters]\na=1\tx\n", "line 3: a parameter's value holds no control characters"},
      {"model m\n[parameters c=0..1]\na{d}=1\n", "line 3: \"{d}\" names no variable of this section"},
      {"model m\n[parameters c=x,y]\na{c+1}=1\n", "line 3: \"{c+1}\" adds to a value that is not a number"},
      {"model m\n[parameters c=0..1]\na{c=1\n", "line 3: a \"{\" without its \"}\""},
      {"model m\n[parameters c=0..64]\n", "line 2: a range is first..last, with at most 64 values"},
      {"model m\n[parameters C=0..1]\n", "line 2: a section variable's name is lower-case letters"},
      {"model m\n[users]\nroot superuser\n",
       "line 3: a user line is \"NAME ROLE\", ROLE one of admin, operator, viewer"},
      {"model m\n[users]\nroot admin\nroot viewer\n", "line 4: user \"root\" is already listed"},
      {"model m\nextends nothing\n", "line 2: there is no model \"nothing\" to extend"},
      {"model m\nextends loop_a\n", "\"extends\" goes deeper than 8 models (a loop?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseModel(c.text, Library, &error));
    // Searched for instead of compared, because a fault inside an extended model has more text in
    // front of it, as the endless "extends" shows.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace corvane::camera_sim
