// The input's part of the device description.
#include <gtest/gtest.h>

#include "camera/input/input_fixture.h"
#include "camera/settings/vivotek_stream_settings.h"

namespace corvane::input_test {
namespace {

// The elements the device hands an input, and what the input wrote into them.
struct Description {
  TiXmlElement video{"Video"};
  TiXmlElement audio{"Audio"};
  TiXmlElement encoder{"Encoder"};
  TiXmlElement codec{"Codec"};
  TiXmlElement trigger{"Trigger"};

  // All five elements are filled in one call, and what is written adds to what they already hold,
  // so each input under test gets a Description of its own.
  void Write(CInput& input) { input.WriteInputStatus(video, audio, encoder, codec, trigger); }
};

// The ID goes out as decimal text. Building it here lets the expected strings show the hexadecimal
// parts it is made of: 0x190000 | 0x300 is printed as 1639168.
std::string Id(std::uint32_t id) { return "ID=\"" + std::to_string(id) + "\""; }

TEST_F(InputFixture, InputStatusOfTheFirstChannel) {
  CInput& input = Input();
  Implement(input);
  input.name = "Cam 1";
  // Of the picture settings, brightness alone gets a value here; the others are expected as -1.
  input.brightness.value = 80;
  input.standard = 5;
  input.minStandard = 0;
  input.maxStandard = 5;
  input.frameRateH264 = 25;
  input.qualityH264 = 6;
  input.streamMode = 3;
  input.preMotionMs = 2000;
  // This is the one window the test fills in, and the expected encoder text holds one Motion
  // element, with these numbers unscaled.
  DetectionWindow& window = input.motionWindows[0];
  window.enabled = 1;
  window.left = 100;
  window.rightOrWidth = 200;
  window.top = 300;
  window.bottomOrHeight = 400;
  window.sensitivity = 50;
  window.percentage = 10;
  // A window marked as not found is left out of the MotionWindows count, which is expected to be
  // 19 here.
  input.motionWindows[7].found = 0;
  input.dio.ParseCapabilities(Answer({{"system.di1", "1"}, {"system.do1", "1"}}));

  Description out;
  out.Write(input);
  // Hours 0 to 167 are the 168 hours of a week (7 * 24), so the default schedule records
  // throughout. PreMotion carries the value set above, while PostMotion keeps its own default.
  EXPECT_EQ(Print(out.video),
            "<Video><Input Number=\"0\" Name=\"Cam 1\" Brightness=\"80\" Contrast=\"-1\" Hue=\"-1\" Saturation=\"-1\" "
            "Sharpness=\"-1\"><DigPTZ><Presets MaxPresets=\"16\" /></DigPTZ>"
            "<Schedule><Entry FirstHour=\"0\" LastHour=\"167\" Record=\"1\" /></Schedule>"
            "<Motion PreMotion=\"2000\" PostMotion=\"1000\" /></Input></Video>");
  // Standard 5 selects the H.264 frame rate and quality set above. The audio channel has the same
  // ID as the video channel with bit 0x10 added: 1639168 becomes 1639184.
  EXPECT_EQ(Print(out.encoder),
            "<Encoder><Channel Number=\"0\" Enabled=\"1\" Width=\"640\" Height=\"480\" Standard=\"5\" "
            "Framerate=\"25\" Quality=\"6\" " +
                Id(0x190000 | 0x300) +
                " MotionIncludeOnly=\"1\" MotionWindows=\"19\">"
                "<Motion Left=\"100\" Right=\"200\" Top=\"300\" Bottom=\"400\" Exclude=\"0\" Sensitivity=\"50\" "
                "Percentage=\"10\" /></Channel>"
                "<AudioChannel Number=\"0\" Enabled=\"1\" Standard=\"0\" BitRate=\"0\" SampleRate=\"8000\" "
                "BufSizeSamples=\"640\" " +
                Id(0x190000 | 0x300 | 0x10) + " /></Encoder>");
  // Unlike the video schedule, the default audio schedule covers the week with Record 0, so sound
  // is not recorded until the host asks for it.
  EXPECT_EQ(Print(out.audio),
            "<Audio><Input Number=\"0\" Name=\"Input 1\"><Schedule><Entry FirstHour=\"0\" LastHour=\"167\" "
            "Record=\"0\" /></Schedule></Input></Audio>");
  // Steps is expected where the range is wider than a single standard; the ranges of 0 to 0 in the
  // tests below have none.
  EXPECT_EQ(Print(out.codec), "<Codec MinStandard=\"0\" MaxStandard=\"5\" Steps=\"5\" />");
  // Numbers count from 0 and the default names from 1, so port 0 is Trigger Input 1.
  EXPECT_EQ(Print(out.trigger),
            "<Trigger Inputs=\"1\" Outputs=\"1\"><Input Number=\"0\" Name=\"Trigger Input 1\" NormallyClosed=\"0\" />"
            "<Output Number=\"0\" Name=\"Alarm Output 1\" NormallyLow=\"1\" Relay=\"0\" /></Trigger>");
}

TEST_F(InputFixture, OtherChannelsWriteOnlyTheirOwnParts) {
  // Fixture inputs are picked by camera channel and then stream, both from 0; this is the first
  // stream of the second channel.
  CInput& second = Input(1, 0);
  Description out;
  out.Write(second);
  EXPECT_EQ(Print(out.trigger), "<Trigger />");  // the ports belong to camera channel 0
  EXPECT_EQ(Print(out.codec), "<Codec />");      // the codec range comes from channel 0
  EXPECT_NE(Print(out.audio).find("Name=\"Input 2\""), std::string::npos);
  EXPECT_EQ(Print(out.encoder).find("AudioChannel"), std::string::npos);  // not an RTSP stream

  // The second half of an eight-channel server: no audio of its own and no ports.
  CInput& upper = Input(0, 0);
  // The base shifts this camera's channels within the device. Camera channel 0 is then no longer
  // the first one, which takes away the audio and the ports but not the codec range.
  upper.channelBase = 4;
  Description half;
  half.Write(upper);
  EXPECT_EQ(Print(half.audio), "<Audio />");
  EXPECT_EQ(Print(half.trigger), "<Trigger />");
  EXPECT_EQ(Print(half.codec), "<Codec MinStandard=\"0\" MaxStandard=\"0\" />");

  // With its support flag off, the channel that wrote an audio input above must write none, so the
  // flag alone decides here.
  second.audio.supported = 0;
  Description none;
  none.Write(second);
  EXPECT_EQ(Print(none.audio), "<Audio />");
}

TEST_F(InputFixture, ChannelIdCarriesDeviceChannelAndStream) {
  // The stream number sits in the bits from 28 up and the channel in the lowest ones: channel 0,
  // stream 1 gives 268435456 + 1639168 = 270074624. The sum is checked once by hand so that the
  // plain number can be used below.
  EXPECT_EQ(std::uint32_t{0x190000 | 0x300 | 0x10000000}, 270074624U);
  CInput& input = Input(0, 1);
  TiXmlElement video("Video");
  TiXmlElement encoder("Encoder");
  TiXmlElement codec("Codec");
  // This narrower writer takes no audio or trigger element; it describes the stream to the host
  // without the parts that belong to the whole device.
  input.WriteChannelInfo(video, encoder, codec);
  EXPECT_EQ(Print(video), "<Video />");  // not configured by the host
  EXPECT_EQ(Print(encoder),
            "<Encoder><Channel Number=\"0\" Enabled=\"1\" Width=\"640\" Height=\"480\" "
            "Standard=\"0\" Framerate=\"1\" Quality=\"-1\" " +
                Id(270074624) + " /></Encoder>");
  EXPECT_EQ(Print(codec), "<Codec MinStandard=\"0\" MaxStandard=\"0\" />");
}

TEST_F(InputFixture, ChannelInfoOfAConfiguredStreamIsNumberedAsTheHostAddressesIt) {
  CInput& input = Input(1, 2);
  // The base must not show up in what follows: both the Input Number and the channel part of the
  // ID are expected to be 1, not 5.
  input.channelBase = 4;
  // An input the host has configured also writes its Video part; the test above shows an
  // unconfigured one leaving that element empty.
  input.configured = 1;
  input.name = "Side";
  TiXmlElement video("Video");
  TiXmlElement encoder("Encoder");
  TiXmlElement codec("Codec");
  input.WriteChannelInfo(video, encoder, codec);
  EXPECT_EQ(Print(video),
            "<Video><Input Number=\"1\" Name=\"Side\"><DigPTZ><Presets MaxPresets=\"16\" /></DigPTZ>"
            "<Schedule><Entry FirstHour=\"0\" LastHour=\"167\" Record=\"1\" /></Schedule>"
            "<Motion PreMotion=\"1000\" PostMotion=\"1000\" /></Input></Video>");
  EXPECT_EQ(Print(codec), "<Codec />");
  // Channel 1 and stream 2 give 1639168 + 1 + 536870912 = 538510081.
  EXPECT_NE(Print(encoder).find(Id(0x190000 | 0x300 | 0x01 | 0x20000000)), std::string::npos);

  // The host reads it back into the same input.
  const Xml context("<Context Number='2'>" + Print(video) + "</Context>");
  std::uint8_t streamChange = 0;
  input.name = "";
  // The name was overwritten just before, so finding Side again proves that it came out of the XML
  // and that the written Number leads back to this input.
  EXPECT_TRUE(input.ApplyChannelConfig(&context.root(), nullptr, &streamChange, true));
  EXPECT_EQ(input.name, "Side");
}

TEST_F(InputFixture, QualityShownForEachCodec) {
  // Frame rate and quality differ for each codec, so a value taken from the wrong codec's field
  // shows up in the comparison.
  const struct Case {
    const char* name;
    std::uint32_t standard;
    // A constant bit rate leaves H.264 without a fixed quality, which is written as -1, unless
    // stream settings with their own rate control supply one.
    std::uint32_t cbr;
    bool settings;
    const char* framerate;
    const char* quality;
  } cases[] = {
      {"H.264", 5, 0, false, "25", "6"},
      {"H.264 at a constant bit rate", 5, 1, false, "25", "-1"},
      {"H.264 from the rate control", 5, 1, true, "25", "5"},
      {"H.265", 6, 0, false, "30", "7"},
      {"MPEG-4", 4, 0, false, "15", "8"},
      {"MJPEG ignores the rate control", 0, 0, true, "10", "9"},
      {"an unknown codec is MJPEG", 3, 0, false, "10", "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CInput& input = Input();
    input.standard = c.standard;
    input.frameRateH264 = 25;
    input.frameRateH265 = 30;
    input.frameRateMpeg4 = 15;
    input.frameRateMjpeg = 10;
    input.qualityH264 = 6;
    input.qualityH265 = 7;
    input.qualityMpeg4 = 8;
    input.qualityMjpeg = 9;
    input.cbrH264 = c.cbr;
    // Settings attached for an earlier case are dropped first, or a case without settings could
    // still be answered by them.
    input.streamSettings.reset();
    if (c.settings) {
      // The settings are kept under their own type until the rate control has been switched to the
      // mode under test; from the reset on, the input owns them.
      auto* settings = new VivotekStreamSettings(&input, "StreamSettings");
      settings->rateControl->SelectMode(SS::kCQ);
      input.streamSettings.reset(settings);
    }
    TiXmlElement channel("Channel");
    input.WriteStreamStatus(channel);
    EXPECT_STREQ(channel.Attribute("Framerate"), c.framerate);
    EXPECT_STREQ(channel.Attribute("Quality"), c.quality);
    // The writer adds the settings as a child element exactly when the input has some, also for
    // MJPEG, whose quality ignores them.
    EXPECT_EQ(channel.FirstChildElement("StreamSettings") != nullptr, c.settings);
  }
}

TEST_F(InputFixture, DefaultsAreMadeOnceAndHostCopiesWrittenAsTheyAre) {
  CInput& input = Input();
  TiXmlElement first("Input");
  input.WritePresets(first);
  input.WriteSchedule(first);
  input.WriteOsd(first);
  // Writing is what creates the missing presets and schedule, and the input keeps them. An overlay
  // has no default, so writing it leaves the input without one.
  ASSERT_TRUE(input.digPtz && input.schedule);
  EXPECT_FALSE(input.osd);
  input.schedule->FirstChildElement("Entry")->SetAttribute("LastHour", 5);  // the kept default is what is written
  const Xml host("<Input><OSD Text='a'/><Schedule><Entry FirstHour='1'/></Schedule></Input>");
  // The host element also holds a schedule, but this call takes just the overlay. The second
  // output therefore still shows the edited default with LastHour 5.
  input.ParseOsd(host.root());
  TiXmlElement second("Input");
  input.WriteSchedule(second);
  input.WriteOsd(second);
  EXPECT_EQ(Print(second),
            "<Input><Schedule><Entry FirstHour=\"0\" LastHour=\"5\" Record=\"1\" /></Schedule><OSD Text=\"a\" />"
            "</Input>");
  input.ParseSchedule(host.root());
  TiXmlElement third("Input");
  input.WriteSchedule(third);
  // A schedule from the host is passed back untouched: its Entry has neither LastHour nor Record,
  // and no defaults are filled in.
  EXPECT_EQ(Print(third), "<Input><Schedule><Entry FirstHour=\"1\" /></Schedule></Input>");
}

TEST_F(InputFixture, MaskGoesIntoTheInputOfItsChannel) {
  CInput& input = Input(1, 0);
  device.largest_resolution().width = 1280;
  device.largest_resolution().height = 960;
  DetectionWindow& mask = input.privacyMask;
  // The mask is given in a space of 320 by 240 and written for the largest resolution, 1280 by
  // 960, so each number grows by four: left 32 becomes 128, width 160 becomes 640, top 24 becomes
  // 96 and height 120 becomes 480.
  mask.spaceWidth = 320;
  mask.spaceHeight = 240;
  mask.enabled = 1;
  mask.left = 32;
  mask.rightOrWidth = 160;
  mask.top = 24;
  mask.bottomOrHeight = 120;
  // Two inputs carry this channel's Number to show that the mask goes into the first match and
  // nowhere else.
  const Xml written("<Video><Input Number='0'/><Input Number='1'/><Input Number='1'/></Video>");
  TiXmlElement video(written.root());
  input.WriteMaskXml(video);
  EXPECT_EQ(Print(video),
            "<Video><Input Number=\"0\" /><Input Number=\"1\"><Mask Left=\"128\" Width=\"640\" Top=\"96\" "
            "Height=\"480\" /></Input><Input Number=\"1\" /></Video>");
  TiXmlElement empty("Video");
  // Without an Input of that Number nothing is written, and the writer does not create one.
  input.WriteMaskXml(empty);
  EXPECT_EQ(Print(empty), "<Video />");
}

}  // namespace
}  // namespace corvane::input_test
