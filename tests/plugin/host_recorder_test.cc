// corvane-host's recording, fed the video and audio records that the plug-in's own senders build.
#include "host/recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/descriptor/plugin_instance.h"
#include "framework/host/host_interface.h"
#include "plugin_test_support.h"
#include "support/host_capture.h"

namespace corvane::test {
namespace {

using host::RecordedStream;
using host::Recorder;

// The module byte sits in bits 16 to 23 of the address word, which leaves the two bytes below it
// for device and channel.
constexpr std::uint32_t kModule = 0x190000;
constexpr std::uint32_t kH264 = 0x40;
constexpr std::uint32_t kH265 = 0x00;  // the plug-in gives H.265 no format bit
constexpr std::uint32_t kJpeg = 0x08;
constexpr std::uint32_t kMpeg4 = 0x20;
constexpr std::uint32_t kAudio = 0x80;
// Equal to kH265, so the bits alone do not tell the two apart. What differs is the sender: one
// value goes through the video record, the other through the audio record.
constexpr std::uint32_t kOlderAudio = 0x00;  // mu-law from the older framed streams
constexpr std::uint8_t kKey = 1;
constexpr std::uint8_t kPredicted = 2;

// The address word of a stream: module byte, device byte, channel byte and stream index.
constexpr std::uint32_t Address(std::uint32_t device, std::uint32_t channel, std::uint32_t stream) {
  // Address(3, 0, 2) is 0x190000 | 0x300 | 0 | 0x20000000 = 0x20190300. Nothing is masked, so
  // device and channel must stay below 256 and the stream below 16, or their bits spill into a
  // neighbouring field or are lost.
  return kModule | (device << 8) | channel | (stream << 28);
}
constexpr std::uint32_t AudioAddress(std::uint32_t device, std::uint32_t input) {
  // Audio inputs share the channel byte with video and start at 16. AudioAddress(255, 1) therefore
  // has channel 17 and gives 0x19FF11, yet the recorded file is named input1.
  return Address(device, input + 16, 0);
}

// The length is passed because the data begins with zero bytes: built from the bare literal, the
// string would end at the first one and be empty. It must match the literal, here three units of 6
// bytes, 18 in all.
const std::string kIdr = std::string("\0\0\0\1\x67\x42\0\0\0\1\x68\xce\0\0\0\1\x65\x88", 18);
const std::string kSlice = std::string("\0\0\0\1\x41\x9a", 6);
// Begins with the three-byte start code, where kSlice has the four-byte one. The recorder has to
// accept both.
const std::string kShortStart = std::string("\0\0\1\x41\x9b", 5);
const std::string kHevcIdr = std::string("\0\0\0\1\x40\x01\0\0\0\1\x26\x01", 12);
const std::string kImage = "\xFF\xD8\xFF\xE0 image \xFF\xD9";
const std::string kVop = std::string("\0\0\1\xB6\x10", 5);
const std::string kMuLaw = "\xFF\x7F\xFE\x7E";

// A file that cannot be opened reads as an empty string, so a missing recording shows up as a
// mismatch with the expected bytes.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The mask drops the file type bits and keeps the permission bits. A path that cannot be read
// gives 0, which matches neither 0700 nor 0600.
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A recorder in a fresh folder, fed by the plug-in's senders: what they send reaches the host callback,
// which HostCapture keeps, and Feed hands it on as corvane-host's sink does.
class HostRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The senders stamp records with the descriptor's plug-in id: the module byte of every address word.
    ASSERT_EQ(GetPluginInstance().GetPluginId(), kModule);
    std::string error;
    // The folder does not exist yet, so Open has to create it. The callback captures this and
    // appends to problems_, which ties the recorder's use to the life of the fixture.
    recorder_ = Recorder::Open(
        folder_.string(), [this](const std::string& problem) { problems_.push_back(problem); }, &error);
    ASSERT_TRUE(recorder_) << error;
  }

  void Video(std::uint32_t address, std::uint32_t format, std::uint8_t frame_type, const std::string& frame) {
    // The frame goes through the real sender, so the recorder is given the same record layout that
    // the plug-in produces. Feed then passes it on before Video returns, which lets a test look at
    // the recorder right after the call.
    SendVideoRecord(frame.data(), static_cast<std::uint32_t>(frame.size()), address, 1'700'000'000, 0, format,
                    frame_type, 0, 0, nullptr);
    Feed();
  }
  void Audio(std::uint32_t address, const std::string& frame, std::uint32_t format = kAudio) {
    SendAudioRecord(frame.data(), static_cast<std::uint32_t>(frame.size()), address, 1'700'000'000, 0, format);
    Feed();
  }
  void Feed() {
    for (const CapturedRecord& sent : capture_.Records()) recorder_->Take(sent.record, sent.data);
    // Without the Clear, the next Feed would hand the earlier records over again, and both the
    // files and the frame counts would grow with repeats.
    capture_.Clear();
  }

  // The returned pointer points into streams_, which the next Find overwrites, so use it before
  // calling Find again. It is nullptr when the recorder knows no stream of that name.
  const RecordedStream* Find(const std::string& file) {
    streams_ = recorder_->Streams();
    for (const RecordedStream& stream : streams_) {
      if (stream.file == file) return &stream;
    }
    return nullptr;
  }

  // Declared before folder_, whose initializer uses it. Members are destroyed in reverse order, so
  // the recorder also goes before problems_, which its callback writes to, and before this folder.
  ScratchDir dir_;
  const std::filesystem::path folder_ = dir_.path() / "recording";
  HostCapture capture_;
  std::vector<std::string> problems_;
  std::unique_ptr<Recorder> recorder_;
  std::vector<RecordedStream> streams_;
};

TEST_F(HostRecorder, EachStreamGoesToItsOwnFileNamedByNumbersAsItArrives) {
  struct Case {
    const char* file;
    const char* format;
    bool video;
    std::uint32_t address;
    std::uint32_t bits;
    std::vector<std::string> frames;  // the first is a key frame
  };
  // The first three share device 1 and input 0 but need three files: stream index and kind of
  // media must both keep them apart.
  const Case cases[] = {
      {"device1-input0-stream0.h264", "H.264", true, Address(1, 0, 0), kH264, {kIdr, kSlice, kShortStart}},
      {"device1-input0-stream1.h264", "H.264", true, Address(1, 0, 1), kH264, {kIdr}},
      {"device1-input0-stream0.ul", "G.711 mu-law", false, AudioAddress(1, 0), kAudio, {kMuLaw, kMuLaw}},
      {"device2-input3-stream0.h265", "H.265", true, Address(2, 3, 0), kH265, {kHevcIdr, kSlice}},
      {"device3-input0-stream2.mjpeg", "JPEG", true, Address(3, 0, 2), kJpeg, {kImage, kImage}},
      {"device4-input1-stream0.m4v", "MPEG-4", true, Address(4, 1, 0), kMpeg4, {kVop, kVop}},
      {"device255-input1-stream0.ul", "G.711 mu-law", false, AudioAddress(255, 1), kAudio, {kMuLaw}},
      {"device5-input0-stream0.ul", "G.711 mu-law", false, AudioAddress(5, 0), kOlderAudio, {kMuLaw, kMuLaw}},
  };
  // Interleaved, as streams arrive.
  for (std::size_t i = 0; i < 3; ++i) {
    // The outer loop takes frame i of every stream before frame i + 1 of any, so a recorder that
    // mixed up its streams would put bytes in the wrong file. Streams with fewer frames drop out
    // early.
    for (const Case& c : cases) {
      if (i >= c.frames.size()) continue;
      if (c.video) {
        Video(c.address, c.bits, i == 0 ? kKey : kPredicted, c.frames[i]);
      } else {
        Audio(c.address, c.frames[i], c.bits);
      }
    }
  }
  recorder_->Close();

  EXPECT_EQ(problems_, std::vector<std::string>{});
  EXPECT_EQ(ModeOf(folder_), 0700u);
  EXPECT_EQ(recorder_->Streams().size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The file must be the frames joined end to end, with nothing added between them.
    std::string expected;
    for (const std::string& frame : c.frames) expected += frame;
    EXPECT_EQ(ReadFile(folder_ / c.file), expected);
    EXPECT_EQ(ModeOf(folder_ / c.file), 0600u);
    const RecordedStream* stream = Find(c.file);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->format, c.format);
    EXPECT_EQ(stream->video, c.video);
    EXPECT_EQ(stream->frames, c.frames.size());
    EXPECT_EQ(stream->bytes, expected.size());
    EXPECT_FALSE(stream->failed);
  }
  // The terms are the video rows of the table in order, 10 frames together. The audio frames are
  // not part of this count.
  EXPECT_EQ(recorder_->VideoFrames(), 3u + 1 + 2 + 2 + 2);
  EXPECT_FALSE(recorder_->HadProblems());
}

// Predicted frames before the first key frame are counted in before_key_frame but not written, and
// the file is not even created until the key frame comes. Here two are dropped and two written, 18
// + 5 = 23 bytes. Dropping them is normal and must not be reported as a problem.
TEST_F(HostRecorder, AVideoFileBeginsAtItsFirstKeyFrame) {
  const std::uint32_t address = Address(1, 0, 0);
  Video(address, kH264, kPredicted, kSlice);
  Video(address, kH264, kPredicted, kSlice);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "device1-input0-stream0.h264"));
  Audio(AudioAddress(1, 0), kMuLaw);  // audio has no key frames
  Video(address, kH264, kKey, kIdr);
  Video(address, kH264, kPredicted, kShortStart);
  recorder_->Close();

  EXPECT_EQ(ReadFile(folder_ / "device1-input0-stream0.h264"), kIdr + kShortStart);
  EXPECT_EQ(ReadFile(folder_ / "device1-input0-stream0.ul"), kMuLaw);
  const RecordedStream* stream = Find("device1-input0-stream0.h264");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->frames, 2u);
  EXPECT_EQ(stream->before_key_frame, 2u);
  EXPECT_EQ(host::Summary(*stream), "device1-input0-stream0.h264: H.264, 2 frames, " +
                                        std::to_string(kIdr.size() + kShortStart.size()) +
                                        " bytes, 2 before the first key frame not written");
  EXPECT_EQ(problems_, std::vector<std::string>{});
}

TEST_F(HostRecorder, FramesThatAreNotWhatTheirFormatSaysAreReportedOnceAndNotWritten) {
  struct Case {
    const char* name;
    std::uint32_t address;
    std::uint32_t bits;
    std::string frame;
    const char* file;
    const char* problem;
  };
  // In the last row the file field is a label, not a file name: a stream in an unknown format has
  // no extension to give. Bits 0x01 show up there as 0x1000001, since the record's format word
  // carries a further bit.
  const Case cases[] = {
      {"H.264 without a start code", Address(1, 0, 0), kH264, "\x65\x88\x84", "device1-input0-stream0.h264",
       "H.264 requires was not written"},
      {"H.265 that is empty", Address(2, 0, 0), kH265, "", "device2-input0-stream0.h265",
       "H.265 requires was not written"},
      {"JPEG without its start of image", Address(3, 0, 0), kJpeg, "\xFF\xE0 no image", "device3-input0-stream0.mjpeg",
       "JPEG requires was not written"},
      {"MPEG-4 without a start code", Address(4, 0, 0), kMpeg4, "\xB6\x10", "device4-input0-stream0.m4v",
       "MPEG-4 requires was not written"},
      {"a video format this host does not record", Address(5, 0, 0), 0x01, kIdr,
       "device5-input0-stream0 (video format 0x1000001)", ": a format this host does not record; not written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    problems_.clear();
    // Both frames are sent as key frames, so it is their content or format that gets them rejected
    // and not the wait for a key frame.
    Video(c.address, c.bits, kKey, c.frame);
    Video(c.address, c.bits, kKey, c.frame);
    ASSERT_EQ(problems_.size(), 1u) << "one line for the file, however many frames";
    EXPECT_TRUE(problems_[0].starts_with(c.file)) << problems_[0];
    EXPECT_TRUE(problems_[0].ends_with(c.problem)) << problems_[0];
    const RecordedStream* stream = Find(c.file);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->rejected, 2u);
    EXPECT_EQ(stream->frames, 0u);
    EXPECT_FALSE(std::filesystem::exists(folder_ / c.file));
  }
  // The recorder remembers this itself; clearing problems_ in the loop emptied just the test's own
  // list.
  EXPECT_TRUE(recorder_->HadProblems());
  EXPECT_EQ(recorder_->VideoFrames(), 0u);
}

TEST_F(HostRecorder, AFailedWriteIsReportedAndEndsThatFileOnly) {
  // Files may grow to 64 bytes: the write that would pass that fails with EFBIG instead of raising SIGXFSZ.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit limit{}, saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  limit = saved;
  // Only the soft limit is lowered. A process without privileges may raise it again up to the hard
  // limit, which is what makes the restore below possible.
  limit.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

  // This frame is 18 + 60 = 78 bytes. With the 18 already in the file it would reach 96, well past
  // 64, whereas the first frame and the 4 audio bytes stay under the limit.
  const std::string big = kIdr + std::string(60, '\x11');
  Video(Address(1, 0, 0), kH264, kKey, kIdr);
  Video(Address(1, 0, 0), kH264, kPredicted, big);  // passes the limit
  Video(Address(1, 0, 0), kH264, kPredicted, kSlice);
  Audio(AudioAddress(1, 0), kMuLaw);

  // The limit and the signal action belong to the whole process, so they are put back before the
  // checks and before other tests write files.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  sigaction(SIGXFSZ, &previous, nullptr);
  recorder_->Close();

  ASSERT_EQ(problems_.size(), 1u) << ::testing::PrintToString(problems_);
  EXPECT_TRUE(problems_[0].starts_with("cannot write " + (folder_ / "device1-input0-stream0.h264").string() + ": "))
      << problems_[0];
  const RecordedStream* video = Find("device1-input0-stream0.h264");
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->failed);
  EXPECT_EQ(video->frames, 1u);
  EXPECT_EQ(video->rejected, 2u) << "the frame whose write failed, and the one after it";
  // Just the first 18 bytes are compared, because the failed write may have left part of its frame
  // behind them, up to the limit.
  EXPECT_EQ(ReadFile(folder_ / "device1-input0-stream0.h264").substr(0, kIdr.size()), kIdr);
  EXPECT_EQ(ReadFile(folder_ / "device1-input0-stream0.ul"), kMuLaw) << "the other file goes on";
  EXPECT_TRUE(recorder_->HadProblems());
}

// Frames that come after Close are dropped, both for a file already written and for a stream first
// seen then, which must not create a file.
TEST_F(HostRecorder, NothingIsWrittenAfterClose) {
  Video(Address(1, 0, 0), kH264, kKey, kIdr);
  recorder_->Close();
  Video(Address(1, 0, 0), kH264, kPredicted, kSlice);
  Audio(AudioAddress(1, 0), kMuLaw);
  EXPECT_EQ(ReadFile(folder_ / "device1-input0-stream0.h264"), kIdr);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "device1-input0-stream0.ul"));
}

TEST(HostRecorderFolder, OnlyAnEmptyFolderOfTheUsersOwnIsTaken) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "full");
  dir.Write("full/earlier.h264", "x");
  std::filesystem::create_directory(dir.path() / "shared");
  // chmod sets the mode exactly, while the mode of a newly created folder is cut down by the
  // umask.
  ASSERT_EQ(chmod((dir.path() / "shared").c_str(), 0777), 0);
  dir.Write("plain", "x");
  struct Case {
    const char* name;
    std::filesystem::path folder;
    const char* problem;
  };
  // The last two reasons are the system's own error texts. The last row also shows that Open
  // creates the recording folder itself but not a missing parent.
  const Case cases[] = {
      {"a folder that holds a file", dir.path() / "full", "it is not empty; record into a new folder"},
      {"a folder others may write in", dir.path() / "shared", "others than its owner may write in it"},
      {"a file", dir.path() / "plain", "Not a directory"},
      {"under a missing folder", dir.path() / "absent" / "recording", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(Recorder::Open(c.folder.string(), nullptr, &error), nullptr);
    EXPECT_EQ(error, "recording folder " + c.folder.string() + ": " + c.problem);
  }
  EXPECT_EQ(ReadFile(dir.path() / "full" / "earlier.h264"), "x");

  std::string error;
  std::filesystem::create_directory(dir.path() / "empty");
  // Mode 0755 lets others read but not write, and that is enough: write access is what gets a
  // folder refused.
  ASSERT_EQ(chmod((dir.path() / "empty").c_str(), 0755), 0);
  EXPECT_NE(Recorder::Open((dir.path() / "empty").string(), nullptr, &error), nullptr) << error;
}

}  // namespace
}  // namespace corvane::test
