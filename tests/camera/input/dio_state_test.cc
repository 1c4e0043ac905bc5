/*
 * Feeds DioState with parameter answers as different cameras give them, and checks what the
 * answers, the host's XML and the input levels make of it. Two text helpers turn port presence
 * into strings, so a whole set of ports compares at once. The camera tests cover parsing and
 * Reset, and the output test parses an answer before it builds a request, because the ports,
 * prefix and level format all come from that answer. The remaining tests follow input levels into
 * state changes that are taken once, and host settings from XML in to XML out.
 */
#include "camera/input/dio_state.h"

#include <gtest/gtest.h>

#include "camera/input/input_fixture.h"

namespace corvane::input_test {
namespace {

// The present ports as text, e.g. "110000" for inputs 0 and 1.
std::string Inputs(const DioState& dio) {
  std::string text;
  // The position in the text is the zero-based port index even for a camera that counts from 1, so
  // system.di1 shows up as the first character.
  for (std::uint32_t n = 0; n < DioState::kPorts; ++n) text += dio.InputPresent(n) ? '1' : '0';
  return text;
}
std::string Outputs(const DioState& dio) {
  std::string text;
  for (std::uint32_t n = 0; n < DioState::kPorts; ++n) text += dio.OutputPresent(n) ? '1' : '0';
  return text;
}

TEST(DioStateCamera, PortsFromEveryFirmwareGeneration) {
  const struct Case {
    const char* name;
    CameraParams answer;
    const char* inputs;
    const char* outputs;
    // 1 when the camera's own keys count from 0. It decides which number a port gets in a request,
    // not where it sits in the arrays.
    int zeroBased;
    const char* prefix;
    int pir;
  } cases[] = {
      {"counting from 1", Answer({{"system.di1", "1"}, {"system.di2", "1"}, {"system.do1", "1"}}), "11000000",
       "10000000", 0, "GET /cgi-bin/setdo.cgi?", 0},
      {"counting from 0, dido names", Answer({{"di_i0_normalstate", "high"}, {"do_i0_normalstate", "open"}}),
       "10000000", "10000000", 1, "GET /cgi-bin/dido/setdo.cgi?", 0},
      {"a gap ends the inputs",
       Answer({{"di_i0_normalstate", "h"}, {"di_i1_normalstate", "h"}, {"di_i3_normalstate", "h"}}), "11000000",
       "00000000", 1, "", 0},
      {"capability_ndi cuts the inputs",
       Answer({{"system.di1", "1"},
               {"system.di2", "1"},
               {"system.di3", "1"},
               {"system.di4", "1"},
               {"capability_ndi", "1"}}),
       "10000000", "00000000", 0, "", 0},
      {"an output with each input where outputs reset themselves",
       Answer({{"system.di0", "1"}, {"system.di1", "1"}, {"system.resetdo", "0"}}), "11000000", "11000000", 1,
       "GET /cgi-bin/setdo.cgi?", 0},
      {"capability_ndo cuts the outputs",
       Answer({{"do_i0_normalstate", "o"}, {"do_i1_normalstate", "o"}, {"capability_ndo", "1"}}), "00000000",
       "10000000", 1, "GET /cgi-bin/dido/setdo.cgi?", 0},
      {"nine ports counted from 0 keep eight",
       Answer({{"system.di0", "1"},
               {"system.di1", "1"},
               {"system.di2", "1"},
               {"system.di3", "1"},
               {"system.di4", "1"},
               {"system.di5", "1"},
               {"system.di6", "1"},
               {"system.di7", "1"},
               {"system.di8", "1"}}),
       "11111111", "00000000", 1, "", 0},
      {"a negative count is none", Answer({{"system.di1", "1"}, {"capability_ndi", "-3"}}), "00000000", "00000000", 0,
       "", 0},
      {"PIR sensor", Answer({{"capability_npir", "1"}}), "00000000", "00000000", 0, "", 1},
      {"FD7131 has PIR without saying so", Answer({{"capability_npir", "0"}, {"system_info_modelname", "FD7131"}}),
       "00000000", "00000000", 0, "", 1},
      {"another model has none", Answer({{"system.modelname", "FD7130"}, {"system_info_modelname", "FD7131"}}),
       "00000000", "00000000", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each case, so ports found in one answer cannot show up in the next.
    DioState dio;
    dio.ParseCapabilities(c.answer);
    EXPECT_EQ(Inputs(dio), c.inputs);
    EXPECT_EQ(Outputs(dio), c.outputs);
    EXPECT_EQ(dio.zeroBased, c.zeroBased);
    EXPECT_EQ(dio.setOutputPrefix, c.prefix);
    EXPECT_EQ(dio.pir, c.pir);
  }
}

// Reset drops what a new camera answer will supply again, while the name, the counting base and
// the PIR flag outlive it. The base of 1 checked here came from the di_i0 key, not from an
// assignment in the test.
TEST(DioStateCamera, ResetForgetsPortsButKeepsHostSettings) {
  DioState dio;
  dio.ParseCapabilities(Answer({{"di_i0_normalstate", "h"}, {"do_i0_normalstate", "o"}}));
  dio.inputs[0].name = "Door";
  dio.pir = 1;
  dio.Reset();
  EXPECT_EQ(Inputs(dio), "00000000");
  EXPECT_EQ(Outputs(dio), "00000000");
  EXPECT_EQ(dio.setOutputPrefix, "");
  EXPECT_EQ(dio.highFormat, "");
  EXPECT_EQ(dio.inputs[0].name, "Door");
  EXPECT_EQ(dio.zeroBased, 1);
  EXPECT_EQ(dio.pir, 1);
}

// An idle output is sent at its normal level and a held one at the opposite level, and each line
// carries both outputs where two are present. With both normally low and output 1 held, do1 stays
// L and do2 becomes H; with both normally high and output 0 held, do1 becomes L and do2 stays H.
TEST(DioStateOutputs, RequestSetsEveryPresentOutput) {
  // One request under id 7. The third field is the zero-based output it holds, so held(1) drives
  // the port that a camera counting from 1 calls do2.
  const auto held = [](std::uint32_t output) { return std::map<int, RequestRecord>{{7, RequestRecord{1, 0, output}}}; };
  const struct Case {
    const char* name;
    CameraParams answer;
    // One entry per output, starting at output 0; outputs beyond the list keep the level that
    // parsing left them with.
    std::vector<int> normallyLow;
    std::map<int, RequestRecord> requests;
    std::vector<std::string> lines;
  } cases[] = {
      {"one idle output",
       Answer({{"system.di1", "1"}, {"system.do1", "1"}}),
       {1},
       {},
       {"GET /cgi-bin/setdo.cgi?do1=L"}},
      {"normally low, held high",
       Answer({{"system.do1", "1"}, {"system.do2", "1"}}),
       {1, 1},
       held(1),
       {"GET /cgi-bin/setdo.cgi?do1=L&do2=H"}},
      {"normally high, held low",
       Answer({{"system.do1", "1"}, {"system.do2", "1"}}),
       {0, 0},
       held(0),
       {"GET /cgi-bin/setdo.cgi?do1=L&do2=H"}},
      {"dido form from 0",
       Answer({{"do_i0_normalstate", "o"}, {"do_i1_normalstate", "o"}}),
       {1, 1},
       held(0),
       {"GET /cgi-bin/dido/setdo.cgi?do0=1&do1=0"}},
      {"no output, no request", Answer({{"system.di1", "1"}}), {}, held(0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DioState dio;
    dio.ParseCapabilities(c.answer);
    for (std::size_t n = 0; n < c.normallyLow.size(); ++n)
      dio.outputs[n].normallyLow = static_cast<std::uint8_t>(c.normallyLow[n]);
    RequestQueue queue;
    dio.BuildSetOutputRequest(&queue, c.requests);
    dio.BuildSetOutputRequest(nullptr, c.requests);  // no connection: nothing, and no fault
    // The last case holds output 0 on a camera without outputs and still expects no line, so a
    // request alone does not make a port present.
    EXPECT_EQ(queue.Take(), c.lines);
  }
}

// The state is the level compared with the contact's normal position: on a normally closed input,
// true gives 0 and false gives 1.
TEST(DioStateInputs, LevelsBecomeStateChanges) {
  DioState dio;
  dio.ParseCapabilities(Answer({{"system.di1", "1"}, {"system.di2", "1"}}));
  dio.inputs[1].normallyClosed = 1;
  // 9 is neither state, so the 0 read below proves that the state is written even when the call
  // reports no change.
  std::uint8_t state = 9;

  dio.SetInputLevel(1, true);  // a closed contact that is closed is quiet
  EXPECT_FALSE(dio.TakeInputState(1, &state));
  EXPECT_EQ(state, 0);
  dio.SetInputLevel(1, false);
  EXPECT_TRUE(dio.TakeInputState(1, &state));
  EXPECT_EQ(state, 1);
  EXPECT_FALSE(dio.TakeInputState(1, &state));  // the change is taken once
  EXPECT_EQ(state, 1);

  // Input 0 is not normally closed, so this level is a change to 1. Clearing puts the state back
  // to 0 but leaves the change pending, hence true together with 0.
  dio.SetInputLevel(0, true);
  dio.ClearInputStates();  // states clear, the change stays to be taken
  EXPECT_TRUE(dio.TakeInputState(0, &state));
  EXPECT_EQ(state, 0);

  // Index 5 is a valid slot without a port, 8 is the first index past the last slot, and 1000 is
  // far outside. All three have to be refused without touching an array.
  dio.SetInputLevel(5, true);  // absent
  EXPECT_FALSE(dio.TakeInputState(5, &state));
  dio.SetInputLevel(8, true);
  EXPECT_FALSE(dio.TakeInputState(8, &state));
  EXPECT_FALSE(dio.InputPresent(8));
  EXPECT_FALSE(dio.OutputPresent(1000));
  EXPECT_FALSE(dio.InputNormallyClosed(1000));
}

TEST(DioStateHost, ReadsNamesAndNormalStatesAndWritesThePresentRun) {
  DioState dio;
  dio.ParseCapabilities(Answer({{"system.di1", "1"}, {"system.do1", "1"}}));
  const Xml trigger(
      "<Trigger>"
      "<Input Number='1' NormallyClosed='1' Name='Back door'/>"
      "<Input Number='8' NormallyClosed='1'/>"
      "<Input Number='-1' NormallyClosed='1'/>"
      "<Input Number='2'/>"
      "<Output Number='0' NormallyLow='0' Name='Siren &amp; light'/>"
      "</Trigger>");
  std::vector<bool> read;
  for (const TiXmlElement* e = trigger.root().FirstChildElement("Input"); e != nullptr;
       e = e->NextSiblingElement("Input"))
    read.push_back(dio.ReadInputXml(e));
  // Only the first element is taken: 8 and -1 lie outside the ports, and the last one carries
  // nothing but its Number.
  EXPECT_EQ(read, (std::vector<bool>{true, false, false, false}));
  EXPECT_TRUE(dio.ReadOutputXml(trigger.root().FirstChildElement("Output")));
  EXPECT_FALSE(dio.ReadInputXml(nullptr));

  TiXmlElement out("Trigger");
  dio.WriteXml(out);
  // The camera named a single input, yet two are written, because the host's element for input 1
  // extends the run. Numbers are zero-based while the default name counts from 1, and the
  // ampersand is unescaped on reading and escaped again on writing.
  EXPECT_EQ(Print(out),
            "<Trigger Inputs=\"2\" Outputs=\"1\">"
            "<Input Number=\"0\" Name=\"Trigger Input 1\" NormallyClosed=\"0\" />"
            "<Input Number=\"1\" Name=\"Back door\" NormallyClosed=\"1\" />"
            "<Output Number=\"0\" Name=\"Siren &amp; light\" NormallyLow=\"0\" Relay=\"0\" />"
            "</Trigger>");
  EXPECT_EQ(dio.OutputCount(), 1U);
}

}  // namespace
}  // namespace corvane::input_test
