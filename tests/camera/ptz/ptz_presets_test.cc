// Presets: the host's save, delete and recall commands, the camera's preset list, and the host's preset
// description.
#include <tinyxml.h>

#include "camera/ptz/ptz_fixture.h"

namespace corvane::test {
namespace {

using Lines = std::vector<std::string>;

// Queued after a save or delete, so that the camera's own list can be read back and compared with
// the count the command expects.
constexpr const char* kReread = "GET /cgi-bin/admin/getparam.cgi?camctrl";

// Slot 0 "abc", slot 1 free, slot 2 "door"; channel 0 in the older form, channel 1 in the current one.
CameraAnswer DottedCamera() { return CameraAnswer().DottedPresets({"abc", "", "door"}); }
// The names are given for channel 1, so a state made for another channel finds no presets in this
// answer.
CameraAnswer ChannelCamera() { return CameraAnswer().ChannelPresets(1, {"abc", "", "door"}); }

struct CommandCase {
  const char* name;
  bool perChannel;
  std::vector<std::pair<int, int>> commands;  // opcode, Parm
  Lines lines;
};

class PtzPresetTest : public PtzFixture {
 protected:
  void DescribeCamera(bool perChannel) {
    // A fresh state forgets the preset recalled last. Otherwise a recall in one case could be
    // suppressed by the case before it.
    ptz = PtzState(perChannel ? 1 : 0);
    Describe(perChannel ? ChannelCamera() : DottedCamera());
  }
};

// Opcode 58 saves, 59 deletes and 60 recalls. Parm counts from 1 and slots from 0, so Parm 3 is
// slot 2, "door". Saving addresses the slot by its number, while a host delete and a recall use
// the camera's own name for it.
TEST_F(PtzPresetTest, HostCommandsQueuePresetRequests) {
  const CommandCase cases[] = {
      {"save an existing preset: delete, save, re-read",
       false,
       {{58, 1}},
       {"GET /cgi-bin/admin/preset.cgi?delpos=1", "GET /cgi-bin/admin/preset.cgi?addpos=1", kReread}},
      {"save a new preset: save, re-read", false, {{58, 2}}, {"GET /cgi-bin/admin/preset.cgi?addpos=2", kReread}},
      {"delete by the camera's name", false, {{59, 3}}, {"GET /cgi-bin/admin/preset.cgi?delpos=door", kReread}},
      {"delete of an unknown Number still re-reads", false, {{59, 2}, {59, 0}}, {kReread, kReread}},
      {"recall", false, {{60, 1}}, {"GET /cgi-bin/recall.cgi?recall=abc"}},
      {"recall of the preset recalled last sends nothing",
       false,
       {{60, 3}, {60, 3}, {60, 1}, {60, 3}},
       {"GET /cgi-bin/recall.cgi?recall=door", "GET /cgi-bin/recall.cgi?recall=abc",
        "GET /cgi-bin/recall.cgi?recall=door"}},
      {"recall of a free slot sends nothing", false, {{60, 2}, {60, 0}, {60, -5}}, {}},
      {"per channel: save to operator/",
       true,
       {{58, 3}},
       {"GET /cgi-bin/operator/preset.cgi?channel=1&delpos=3", "GET /cgi-bin/operator/preset.cgi?channel=1&addpos=3",
        kReread}},
      {"per channel: delete", true, {{59, 1}}, {"GET /cgi-bin/operator/preset.cgi?channel=1&delpos=abc", kReread}},
      {"per channel: recall from viewer/", true, {{60, 3}}, {"GET /cgi-bin/viewer/recall.cgi?channel=1&recall=door"}},
  };
  for (const CommandCase& c : cases) {
    DescribeCamera(c.perChannel);
    for (const auto& [opcode, parm] : c.commands) Command(opcode, parm);
    EXPECT_EQ(connection.Take(), c.lines) << c.name;
  }
}

TEST_F(PtzPresetTest, SaveAndDeleteExpectTheNewCount) {
  DescribeCamera(false);
  // An odd starting value shows that a command sets the budget to 2 rather than adding to what is
  // left.
  ptz.refreshBudget = -3;
  Command(58, 1);
  // Slot 0 is already taken, so saving over it leaves the count at the two known presets.
  EXPECT_EQ(ptz.expectedPresetCount, 2);
  EXPECT_EQ(ptz.refreshBudget, 2);
  Command(58, 2);
  // The count is taken from the list of known presets, which a command leaves as it is until the
  // camera answers: saving into the free slot gives 2 + 1 = 3, and the delete that follows gives 2
  // - 1 = 1, not 3 - 1.
  EXPECT_EQ(ptz.expectedPresetCount, 3);
  Command(59, 3);
  EXPECT_EQ(ptz.expectedPresetCount, 1);
  ptz.presets.clear();
  // Index 4 is the preset the host calls number 5.
  ptz.presets[4] = PtzPreset{"only", "only"};
  Command(59, 5);
  EXPECT_EQ(ptz.expectedPresetCount, 0);
  Command(59, 5);
  EXPECT_EQ(ptz.expectedPresetCount, 0) << "never below 0";
}

// A move request ends the recalled preset, so the same recall goes out again.
TEST_F(PtzPresetTest, RecallAfterMovementIsSentAgain) {
  DescribeCamera(false);
  Command(60, 1);
  EXPECT_EQ(connection.Take(), Lines{"GET /cgi-bin/recall.cgi?recall=abc"});
  // A recall also marks the time of the last tour step, although it came from the host and not
  // from a tour.
  EXPECT_EQ(ptz.lastTourStepTime, Now());
  Command(60, 1);
  EXPECT_TRUE(connection.Take().empty());
  Command(34, 0);
  // Sending the move is what clears the recalled preset; the command alone has not sent anything
  // yet.
  EXPECT_EQ(TickAfter(1), Lines{"GET /cgi-bin/camctrl.cgi?move=right&speedpan=1"});
  Command(32, 0);
  // The stop is ticked through first. The preset stays cleared after it, so the recall below is
  // not taken for a repeat.
  TickAfter(1);
  Command(60, 1);
  EXPECT_EQ(connection.Take(), Lines{"GET /cgi-bin/recall.cgi?recall=abc"});
}

// A camera's preset name goes out encoded where it would end or split the value, once, and whole however long.
TEST_F(PtzPresetTest, CameraNamesGoOutEncodedAndWhole) {
  const std::string longName(300, 'n');
  struct Case {
    std::string cameraName;
    std::string query;
  };
  // Encoding works byte by byte: the two bytes of the accented letter become %C3%A9. A percent
  // sign is encoded as well, so a name that looks encoded already, "%41", goes out as %2541 and
  // decodes to the camera's own text.
  const Case cases[] = {
      {"abc", "recall=abc"},
      {"a b&c%d#e", "recall=a%20b%26c%25d%23e"},
      {"%41", "recall=%2541"},
      {"caf\xc3\xa9\r\n", "recall=caf%C3%A9%0D%0A"},
      {longName, "recall=" + longName},
  };
  for (const Case& c : cases) {
    Describe(CameraAnswer().DottedPresets({c.cameraName}));
    // The case before recalled the same preset number. Without this reset the recall would count
    // as a repeat and send nothing.
    ptz.currentPreset = 0;
    Command(60, 1);
    Command(59, 1);
    // Cutting off the seven characters of "recall=" leaves the encoded name, which the delete
    // request must carry in the same form.
    const std::string deletion = "GET /cgi-bin/admin/preset.cgi?delpos=" + c.query.substr(7);
    EXPECT_EQ(connection.Take(), (Lines{"GET /cgi-bin/recall.cgi?" + c.query, deletion, kReread})) << c.cameraName;
  }
}

TEST_F(PtzPresetTest, CameraListGivesPresetsAndRequestParts) {
  struct Case {
    const char* name;
    std::uint32_t channel;
    CameraAnswer answer;
    // This can be false while presets are still listed: a channel that reports isptz 0 keeps its
    // names and slots.
    bool isPtz;
    // Counts the slots in an unbroken run from 0, including the free ones, so "abc", free, "door"
    // makes three slots but two presets.
    std::uint64_t maxPresets;
    std::map<std::int32_t, std::string> names;  // index -> name
    // Filled in for the current form only. The older form wins when a camera has both, and its
    // requests then name no channel.
    std::string channelPart;
    // No value means that the camera gave no id at all, which differs from an id without text.
    std::optional<std::string> cameraId;
  };
  const Case cases[] = {
      {"older form", 0, DottedCamera(), true, 3, {{0, "Preset 1"}, {2, "Preset 3"}}, "", std::nullopt},
      {"current form", 1, ChannelCamera(), true, 3, {{0, "Preset 1"}, {2, "Preset 3"}}, "channel=1", std::nullopt},
      {"older form wins on a camera with both",
       1,
       DottedCamera().ChannelPresets(1, {"x"}),
       true,
       3,
       {{0, "Preset 1"}, {2, "Preset 3"}},
       "",
       std::nullopt},
      {"another channel's presets are not ours", 0, ChannelCamera(), false, 0, {}, "", std::nullopt},
      {"slots end at the first gap",
       0,
       CameraAnswer().DottedPresets({"a"}).Set("camctrl.presetname.2", "c"),
       true,
       1,
       {{0, "Preset 1"}},
       "",
       std::nullopt},
      {"channel says no pan/tilt/zoom",
       0,
       DottedCamera().Set("camctrl_c0_isptz", "0"),
       false,
       3,
       {{0, "Preset 1"}, {2, "Preset 3"}},
       "",
       std::nullopt},
      {"isptz 1 changes nothing",
       0,
       DottedCamera().Set("camctrl_c0_isptz", "1"),
       true,
       3,
       {{0, "Preset 1"}, {2, "Preset 3"}},
       "",
       std::nullopt},
      {"camera id",
       1,
       ChannelCamera().Set("camctrl_c1_cameraid", "3"),
       true,
       3,
       {{0, "Preset 1"}, {2, "Preset 3"}},
       "channel=1",
       "3"},
      {"empty camera id is still one",
       0,
       DottedCamera().Set("camctrl_c0_cameraid", ""),
       true,
       3,
       {{0, "Preset 1"}, {2, "Preset 3"}},
       "",
       ""},
  };
  for (const Case& c : cases) {
    PtzState state(c.channel);
    // The result tells whether there is something new for the host, so on a first reading it is
    // true exactly when presets were found, whatever isPtz says.
    EXPECT_EQ(state.ParseCapabilities(&connection, c.answer.params, true, "IP8362"), !c.names.empty()) << c.name;
    EXPECT_EQ(state.isPtz, c.isPtz) << c.name;
    EXPECT_EQ(state.maxPresets, c.maxPresets) << c.name;
    std::map<std::int32_t, std::string> names;
    // The names expected here are the ones made up for the host, slot number plus one; the
    // camera's names are kept separately and serve the requests.
    for (const auto& [index, preset] : state.presets) names[index] = preset.name;
    EXPECT_EQ(names, c.names) << c.name;
    EXPECT_EQ(state.channelPart, c.channelPart) << c.name;
    EXPECT_EQ(state.cameraIdPart, c.cameraId) << c.name;
    connection.Take();
  }
}

// A refresh pass (an answer that carries preset names) keeps the host's names and reports only what the host
// must see.
TEST_F(PtzPresetTest, RefreshKeepsHostNames) {
  DescribeCamera(false);
  // The name is changed as a host would change it, so that the next readings can show whether it
  // is kept.
  ptz.presets[0].name = "Front door";
  EXPECT_FALSE(
      ptz.ParseCapabilities(&connection, CameraAnswer().DottedPresets({"cam0", "", "door"}).params, false, "IP8362"));
  EXPECT_EQ(ptz.presets[0].name, "Front door");
  // The camera's name follows the camera even though the host's does not, because recall and
  // delete need the current one. Such a change alone is nothing the host must see, hence the false
  // above.
  EXPECT_EQ(ptz.presets[0].cameraName, "cam0");
  // Slot 1 was free and is now filled. That adds a preset, which the host must see, and it gets a
  // default name.
  EXPECT_TRUE(
      ptz.ParseCapabilities(&connection, CameraAnswer().DottedPresets({"cam0", "1", "door"}).params, false, "IP8362"));
  EXPECT_EQ(ptz.presets[1].name, "Preset 2");
  EXPECT_EQ(ptz.presets[1].cameraName, "1");
}

// After a delete the camera is asked again while it still shows the preset, within the budget of the command.
TEST_F(PtzPresetTest, SlowCameraIsAskedAgainWithinBudget) {
  DescribeCamera(false);
  // The delete expects one preset to remain and sets the budget to 2.
  Command(59, 3);
  EXPECT_EQ(connection.Take(), (Lines{"GET /cgi-bin/admin/preset.cgi?delpos=door", kReread}));
  const CameraParams unchanged = DottedCamera().params;
  // Two presets are still listed where one is expected. This reading takes the budget from 2 to 1
  // and asks again; the next one uses up the rest and stays quiet.
  EXPECT_FALSE(ptz.ParseCapabilities(&connection, unchanged, false, "IP8362"));
  EXPECT_EQ(connection.Take(), Lines{kReread});
  EXPECT_FALSE(ptz.ParseCapabilities(&connection, unchanged, false, "IP8362"));
  EXPECT_TRUE(connection.Take().empty()) << "the budget is spent";
  EXPECT_EQ(ptz.presets.size(), 2u);
  // The camera finally shows the slot free: the entry goes, which the host must see.
  ptz.refreshBudget = 0;
  // With no budget left, an emptied slot loses its entry on this very reading. One preset remains,
  // as the delete expected, so nothing more is asked.
  EXPECT_TRUE(ptz.ParseCapabilities(&connection, CameraAnswer().DottedPresets({"abc", "", ""}).params, false, "x"));
  EXPECT_EQ(ptz.presets.size(), 1u);
  EXPECT_TRUE(connection.Take().empty());
}

// A slot that turns empty under a preset may still be filling: the entry stays for one more reading.
TEST_F(PtzPresetTest, EmptiedSlotIsDroppedWhenTheBudgetIsSpent) {
  DescribeCamera(false);
  // The command leaves the entry in place; it goes when the camera's answer shows the slot free
  // and the budget has run out.
  Command(59, 1);
  connection.Take();
  const CameraParams emptied = CameraAnswer().DottedPresets({"", "", "door"}).params;
  // The emptied slot takes one from the budget and asks for the re-read. The count check after it
  // still sees two presets instead of one, but must not ask a second time.
  EXPECT_FALSE(ptz.ParseCapabilities(&connection, emptied, false, "IP8362"));
  EXPECT_EQ(connection.Take(), Lines{kReread}) << "one re-read: the count check finds the budget spent";
  EXPECT_TRUE(ptz.presets.contains(0));
  // Now the budget is spent, so the entry goes, and the host is told.
  EXPECT_TRUE(ptz.ParseCapabilities(&connection, emptied, false, "IP8362"));
  EXPECT_FALSE(ptz.presets.contains(0));
  EXPECT_TRUE(connection.Take().empty());

  // A preset only the host named, in a free slot of the camera, lasts as long.
  ptz.refreshBudget = 1;
  ptz.expectedPresetCount = 2;
  // Indexing creates the entry, with a host name but no name from the camera, whose slot 1 is free
  // in this answer.
  ptz.presets[1].name = "Gate";
  // The budget of 1 pays for keeping the entry over this reading; the next one has nothing left
  // and drops it.
  EXPECT_FALSE(ptz.ParseCapabilities(&connection, emptied, false, "IP8362"));
  EXPECT_EQ(ptz.presets[1].name, "Gate");
  EXPECT_TRUE(ptz.ParseCapabilities(&connection, emptied, false, "IP8362"));
  EXPECT_FALSE(ptz.presets.contains(1));
}

TEST_F(PtzPresetTest, FewerSlotsShortenPresetsAndTour) {
  Describe(CameraAnswer().DottedPresets({"a", "b", "c", "d"}));
  // The tour holds slot indices, not the numbers the host sees, and has as many steps as the
  // camera has slots.
  ptz.tour = {3, 0, 2, 1};
  // An entry outside the old range as well, to show that everything past the new end is dropped.
  ptz.presets[9].name = "beyond";
  EXPECT_FALSE(ptz.ParseCapabilities(&connection, CameraAnswer().DottedPresets({"a", "b"}).params, false, "x"));
  EXPECT_EQ(ptz.maxPresets, 2u);
  EXPECT_EQ(ptz.presets.size(), 2u);
  // The tour is shortened by length, to as many steps as there are slots now: the first two of its
  // four remain, in their order.
  EXPECT_EQ(ptz.tour, (std::vector<std::int32_t>{3, 0}));
  // An answer that names no presets ends pan/tilt/zoom for the channel and takes the presets and
  // the tour with it.
  EXPECT_FALSE(ptz.ParseCapabilities(&connection, CameraParams{}, false, "x"));
  EXPECT_FALSE(ptz.isPtz);
  EXPECT_TRUE(ptz.presets.empty());
  EXPECT_TRUE(ptz.tour.empty());
}

TEST(PtzPresetNames, KeysOfBothForms) {
  // The old entry must be gone afterwards: the list is replaced, not added to. The older form of
  // the key comes first.
  std::vector<std::string> keys{"stale"};
  PtzState::PresetNameKeys(keys, 12, 3);
  EXPECT_EQ(keys, (std::vector<std::string>{"camctrl.presetname.12", "camctrl_c3_preset_i12_name"}));
}

std::string Print(const TiXmlElement& element) {
  TiXmlPrinter printer;
  // Stream printing leaves out line breaks and indentation, so the expected text can be written as
  // one string.
  printer.SetStreamPrinting();
  element.Accept(&printer);
  return printer.Str();
}

TEST_F(PtzPresetTest, DescriptionForTheHost) {
  ptz = PtzState(1);
  Describe(ChannelCamera());
  ptz.tourEnabled = true;
  ptz.tourDwell = 10;
  ptz.tourIdle = 30;
  // Steps become positions counted from 1, listed under their preset: index 2 is visited first and
  // third, so preset 3 gets positions 1 and 3, and preset 1 gets position 2.
  ptz.tour = {2, 0, 2};
  ptz.presets[0].name = "A & B";
  TiXmlElement parent("PTZ");
  ptz.WritePresetsXml(parent);
  EXPECT_EQ(Print(parent),
            "<PTZ><Presets Input=\"1\" MaxPresets=\"3\" TourEnabled=\"1\" TourDwell=\"10\" TourIdle=\"30\" "
            "TourMax=\"3\"><Preset Number=\"1\" Name=\"A &amp; B\"><Tour Position=\"2\" /></Preset>"
            "<Preset Number=\"3\" Name=\"Preset 3\"><Tour Position=\"1\" /><Tour Position=\"3\" /></Preset>"
            "</Presets></PTZ>");

  // Read back into a fresh record, it gives the same description.
  PtzState copy(1);
  // The number of slots comes from the camera, not from the host's description, so it is set by
  // hand for the two texts to agree.
  copy.maxPresets = 3;
  EXPECT_TRUE(copy.ReadPresetsXml(*parent.FirstChildElement("Presets")));
  TiXmlElement again("PTZ");
  // Writing the copy again compares names, tour order and tour times all at once.
  copy.WritePresetsXml(again);
  EXPECT_EQ(Print(again), Print(parent));
}

TEST_F(PtzPresetTest, HostDescriptionIsRead) {
  TiXmlDocument document;
  // Number 0 and the preset without a Name are skipped along with their Tour elements, while one
  // whose Name has no text is kept. The position "x" is no number and is ignored. Positions only
  // give the order and may have gaps or be negative: -3 is preset 7, 2 is preset 6, and 5 is
  // claimed by presets 2 and 7.
  document.Parse(
      "<Presets Input=\"0\" TourEnabled=\"2\" TourDwell=\"15\">"
      "<Preset Number=\"2\" Name=\"Two\"><Tour Position=\"5\"/><Tour Position=\"x\"/></Preset>"
      "<Preset Number=\"0\" Name=\"Zero\"><Tour Position=\"1\"/></Preset>"
      "<Preset Number=\"4\"><Tour Position=\"1\"/></Preset>"
      "<Preset Number=\"6\" Name=\"\"><Tour Position=\"2\"/></Preset>"
      "<Preset Number=\"7\" Name=\"Seven\"><Tour Position=\"5\"/><Tour Position=\"-3\"/></Preset>"
      "</Presets>");
  ptz.tourIdle = 44;
  // These steps must disappear, since the tour is rebuilt from the description instead of being
  // extended.
  ptz.tour = {9, 9};
  // The entry exists beforehand to show that the host replaces its own name for the preset but
  // leaves the camera's name alone, which the requests still need.
  ptz.presets[1] = PtzPreset{"old", "cam"};
  ASSERT_TRUE(ptz.ReadPresetsXml(*document.RootElement()));
  // TourEnabled is 2 in the text, so a value other than 1 can turn the tour on too.
  EXPECT_TRUE(ptz.tourEnabled);
  EXPECT_EQ(ptz.tourDwell, 15);
  EXPECT_EQ(ptz.tourIdle, 44) << "missing attributes keep their values";
  ASSERT_EQ(ptz.presets.size(), 3u);
  EXPECT_EQ(ptz.presets[1].name, "Two");
  EXPECT_EQ(ptz.presets[1].cameraName, "cam");
  EXPECT_EQ(ptz.presets[5].name, "");
  EXPECT_EQ(ptz.presets[6].name, "Seven");
  // Positions -3, 2 and 5 (the later Tour of position 5 wins).
  EXPECT_EQ(ptz.tour, (std::vector<std::int32_t>{6, 5, 6}));

  TiXmlElement none("Presets");
  // An element without attributes or presets is accepted. It empties the tour, because no
  // positions are listed, but leaves the tour switched on, because missing attributes change
  // nothing.
  EXPECT_TRUE(ptz.ReadPresetsXml(none));
  EXPECT_TRUE(ptz.tour.empty());
  EXPECT_TRUE(ptz.tourEnabled);
}

}  // namespace
}  // namespace corvane::test
