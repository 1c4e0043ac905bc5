// The two halves of the tunnel: the GET's reading of response heads and its end reports (with a recording
// channel standing in for libcurl), and the POST's body queue, on its own and on a real upload.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "network/curl/curl_test_bed.h"
#include "network/curl/loopback_peer.h"
#include "network/tunnel/fake_http_channel.h"
#include "network/tunnel/rtsp_over_http_get_channel.h"
#include "network/tunnel/rtsp_over_http_post_channel.h"

namespace ipcam {
namespace {

using corvane::test::CurlTestBed;
using corvane::test::FakeHttpChannel;
using corvane::test::LoopbackPeer;
using corvane::test::PeerConnection;
using corvane::test::RefusingPort;

// One call of a status callback. The defaulted comparison lets a test check the whole list of
// reports at once.
struct Report {
  int code;
  std::string text;
  bool operator==(const Report&) const = default;
};

struct Head {
  ResponseStatus status;
  HeaderMap headers;
};

// Builds a GET channel whose callbacks write into the fixture. get_ is declared last and so
// destroyed first: its destructor still calls Abort on http_ and reports into reports_.
class GetChannelTest : public ::testing::Test {
 protected:
  GetChannelTest() {
    get_ = CRtspOverHttpGetChannel::Create(
        "http://cam:80/live",
        [this](const ResponseStatus& status, const HeaderMap& headers) {
          heads_.push_back({status, headers});
          return true;
        },
        [this](const char* data, std::size_t length) {
          data_ += std::string(data, length);
          return true;
        },
        [this](void*) { ++prepared_; }, &http_,
        [this](int code, const char* text, std::size_t length) {
          reports_.push_back({code, {text, length}});
        });
  }

  FakeHttpChannel http_;
  std::vector<Head> heads_;
  std::string data_;
  int prepared_ = 0;
  std::vector<Report> reports_;
  std::unique_ptr<CRtspOverHttpGetChannel> get_;
};

TEST_F(GetChannelTest, StartIssuesTheGetWithTheOwnersSetUpAndNoTotalTimeOut) {
  EXPECT_EQ(get_->auth_type(), 3u);
  get_->Start();
  get_->Start();
  ASSERT_EQ(http_.requests.size(), 2u);  // the channel decides whether a second one can start
  // The reference stays valid because no further Request follows in this test.
  const FakeHttpChannel::Requested& request = http_.requests[0];
  EXPECT_EQ(request.url, "http://cam:80/live");
  EXPECT_EQ(request.connect_timeout_s, 9);
  // To libcurl a total time-out of 0 means no limit, which a GET that stays open as a stream
  // needs.
  EXPECT_EQ(request.total_timeout_s, 0);
  // The owner's set-up ignores its handle, so null will do. The call shows that the stored
  // preparer leads to the owner's callback.
  request.preparer(nullptr);
  EXPECT_EQ(prepared_, 1);
}

TEST_F(GetChannelTest, EveryResponseHeadReachesTheOwnerParsed) {
  get_->Start();
  // The blank line completes the head and triggers the one callback. Values lose the blanks around
  // them, the first of two equal names wins, "location" is a separate key because case counts, and
  // the line without a colon is dropped.
  http_.Lines({"HTTP/1.1 401 Unauthorized\r\n", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"1\"\r\n",
               "Location:  first  \r\n", "Location: second\r\n", "location: other case\r\n", "No colon here\r\n",
               "Empty:\r\n", "\r\n"});
  // An authenticated retry brings a second head; a short status-like line is a header line without ":".
  http_.Lines({"RTSP/1.0 200 OK\r\n", "RTSP/1.0 20\r\n", "\n"});
  ASSERT_EQ(heads_.size(), 2u);
  EXPECT_EQ(heads_[0].status, (ResponseStatus{ResponseStatus::kHttp, ResponseStatus::k11, 401, "Unauthorized"}));
  EXPECT_EQ(heads_[0].headers, (HeaderMap{{"WWW-Authenticate", "Digest realm=\"cam\", nonce=\"1\""},
                                          {"Location", "first"},
                                          {"location", "other case"},
                                          {"Empty", ""}}));
  EXPECT_EQ(heads_[1].status, (ResponseStatus{ResponseStatus::kRtsp, ResponseStatus::k10, 200, "OK"}));
  EXPECT_TRUE(heads_[1].headers.empty());
}

TEST_F(GetChannelTest, TheBodyGoesToTheOwnerAndOnlyAnEndOtherThan200IsReported) {
  get_->Start();
  const FakeHttpChannel::Requested& request = http_.requests[0];
  EXPECT_TRUE(request.on_data("RTSP", 4));
  EXPECT_EQ(data_, "RTSP");
  // Code 200 passes in silence; the 56 after it is the only report, although both calls return
  // false.
  EXPECT_FALSE(request.on_completion(200, "", 0));
  EXPECT_FALSE(request.on_completion(56, "Recv failure", 12));
  EXPECT_EQ(reports_, (std::vector<Report>{{56, "Recv failure"}}));

  // Destroying the channel aborts the transfer once and makes a last report with code 0, so the
  // owner's status callback must still be usable at that point.
  get_.reset();
  EXPECT_EQ(http_.aborts, 1);
  EXPECT_EQ(reports_.back(), (Report{0, "closed"}));
}

// Works with a real curl set-up from the test bed. Each test holds its channel in a local
// variable, so the channel is gone before the bed and the lists that its callbacks fill.
class PostChannelTest : public ::testing::Test {
 protected:
  std::unique_ptr<CRtspOverHttpPostChannel> Make(const std::string& url) {
    return std::make_unique<CRtspOverHttpPostChannel>(
        url, HttpCredentials{}, kAuthAny, true,
        [this](const char* line, std::size_t length) {
          lines_.emplace_back(line, length);
          return true;
        },
        [this](void*, const boost::shared_ptr<IPostData>& data) {
          // libcurl leaves out a header given with nothing after its colon, so the upload is
          // neither chunked nor held back for a 100 Continue. The fixed length is far above what
          // the tests send, which keeps the request open between texts.
          data->SetHeaders({"X-Test: post", "Transfer-Encoding:", "Expect:"}, 1000000);
          ++prepared_;
        },
        [this](int code, const char* text, std::size_t length) {
          reports_.push_back({code, {text, length}});
        });
  }
  // Plays libcurl's read callback with an item size of 1, so size is the room in bytes.
  static std::string Read(CRtspOverHttpPostChannel& post, std::size_t size, std::size_t* result = nullptr) {
    std::string buffer(size, '\0');
    const std::size_t n = CRtspOverHttpPostChannel::OnRead(buffer.data(), 1, size, post.read_data());
    if (result != nullptr) *result = n;
    // The pause code is no byte count, so it has to be sorted out before the buffer is cut to n.
    return n == CURL_READFUNC_PAUSE ? "(pause)" : buffer.substr(0, n);
  }

  CurlTestBed bed_;
  std::vector<std::string> lines_;
  int prepared_ = 0;
  std::vector<Report> reports_;
};

TEST_F(PostChannelTest, LibcurlReadsTheQueuedTextsOnceInOrderAndPausesWhenTheyRunOut) {
  RefusingPort nowhere;  // the transfer is never driven here
  const auto post = Make(nowhere.Url());
  // An empty queue must pause, even before the first Send: a return of 0 would tell libcurl that
  // the body is finished.
  EXPECT_EQ(Read(*post, 8), "(pause)");
  post->Send("abcdef");
  EXPECT_TRUE(post->started());
  // An empty text leaves no trace; otherwise a read of no bytes would show up between "ef" and
  // "gh".
  post->Send("");
  post->Send("gh");
  EXPECT_EQ(bed_.WaitingJobs(), 0u);  // one request only
  std::vector<std::string> reads;
  // A read stops at the end of a text even with room left: the second read has 4 bytes of room but
  // returns only "ef", and "gh" waits for the third.
  for (const std::size_t size : {4, 4, 4, 4}) reads.push_back(Read(*post, size));
  EXPECT_EQ(reads, (std::vector<std::string>{"abcd", "ef", "gh", "(pause)"}));
  // The seek is reported as done although offset 10 lies beyond the 8 bytes read so far.
  EXPECT_EQ(CRtspOverHttpPostChannel::OnSeek(post->read_data(), 10, SEEK_SET), CURL_SEEKFUNC_OK);

  post->Send("left over");
  // As with the GET, only the end other than 200 is reported. After both calls the unread text is
  // gone, so it can't turn up in a later read.
  EXPECT_FALSE(post->OnComplete(200, "", 0));
  EXPECT_FALSE(post->OnComplete(7, "Couldn't connect", 16));
  EXPECT_EQ(reports_, (std::vector<Report>{{7, "Couldn't connect"}}));
  EXPECT_EQ(post->queued_texts(), 0u);
  EXPECT_EQ(Read(*post, 8), "(pause)");
}

// A reader that lags behind the texts, reading small pieces while more are sent, gets every byte once and in
// order, and never two texts in one read, however the queue moves its bytes to make room.
TEST_F(PostChannelTest, TextsSentWhileOthersWaitComeOutWholeAndInOrder) {
  RefusingPort nowhere;  // the transfer is never driven here
  const auto post = Make(nowhere.Url());
  std::string sent;
  std::string read;
  // Makes up to the given number of reads and stops early at a pause, so a large count drains the
  // queue.
  const auto read_some = [&](int reads) {
    for (int i = 0; i < reads; ++i) {
      const std::string piece = Read(*post, 13);
      if (piece == "(pause)") return;
      // Each text repeats one letter, so a second letter in a piece means that the read ran across
      // a boundary.
      EXPECT_EQ(piece.find_first_not_of(piece[0]), std::string::npos) << "two texts in one read: " << piece;
      read += piece;
    }
  };
  for (int i = 0; i < 400; ++i) {
    // Neighbouring texts differ in their letter.
    const std::string text(static_cast<std::size_t>(1 + i * 7 % 97), static_cast<char>('a' + i % 26));
    post->Send(text);
    sent += text;
    // Only odd rounds read, and at most 13 bytes each, so the 200 reads take no more than 2600
    // bytes and the backlog keeps growing.
    read_some(i % 2);
  }
  read_some(100000);
  EXPECT_EQ(read, sent);
  EXPECT_EQ(post->queued_texts(), 0u);
}

TEST_F(PostChannelTest, TheUploadCarriesEveryTextAcrossPausesAndResumes) {
  // The peer's handler fills head and body while the test polls them, so both sides take this
  // mutex.
  std::mutex mutex;
  std::string head, body;
  LoopbackPeer peer([&](PeerConnection& connection) {
    std::string request_head, bytes;
    if (!connection.ReadHead(request_head)) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      head = request_head;
    }
    // The answer goes out before the body is read, so the upload has to carry on after a complete
    // response head.
    connection.Write("HTTP/1.0 200 OK\r\n\r\n");
    while (connection.ReadSome(bytes)) {
      std::lock_guard<std::mutex> lock(mutex);
      body += bytes;
    }
  });
  const auto received = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return body;
  };
  const auto post = Make(peer.Url("/tunnel"));
  post->Send("first ");
  // Waiting for the first text to arrive makes sure the queue has run empty before more is sent.
  ASSERT_TRUE(bed_.RunUntil([&] { return received() == "first "; }));
  // The upload has paused on the empty queue; each Send resumes it.
  std::string large(200000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
  post->Send("second ");
  post->Send(large);
  // 13 is "first " (6) plus "second " (7).
  ASSERT_TRUE(bed_.RunUntil([&] { return received().size() == 13 + large.size(); }));
  EXPECT_EQ(received(), "first second " + large);
  // All three texts travelled in a single request, so the set-up ran once.
  EXPECT_EQ(prepared_, 1);
  // Taken only after the last call of received(), which locks the same mutex.
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(head.starts_with("POST /tunnel HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("X-Test: post\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Length: 1000000\r\n"), std::string::npos) << head;
  EXPECT_EQ(lines_.front(), "HTTP/1.0 200 OK\r\n");
}

TEST_F(PostChannelTest, AnOwnerMayDeleteThePostFromInsideItsResponse) {
  // The camera answers at once while the upload goes on: libcurl reads the answer and then, within the same
  // call, would read more of the body.
  LoopbackPeer peer([](PeerConnection& connection) {
    std::string head, bytes;
    if (!connection.ReadHead(head)) return;
    connection.Write("HTTP/1.0 200 OK\r\n\r\n");
    while (connection.ReadSome(bytes)) {
    }
  });
  // The response callback captures post by reference, so the variable has to outlive the transfer.
  std::unique_ptr<CRtspOverHttpPostChannel> post = std::make_unique<CRtspOverHttpPostChannel>(
      peer.Url(), HttpCredentials{}, kAuthAny, true,
      [&post](const char*, std::size_t) {
        // The reset may destroy this very callback while it runs, so nothing captured is used
        // after it.
        post.reset();
        return false;
      },
      [](void*, const boost::shared_ptr<IPostData>& data) { data->SetHeaders({"Expect:"}, 8000000); },
      TunnelStatusCallback{});
  // Half of the declared 8000000 bytes are queued, so the upload can't be complete when the answer
  // comes in.
  post->Send(std::string(4000000, 'A'));
  ASSERT_TRUE(bed_.RunUntil([&] { return post == nullptr; }));
  // A few more passes give any leftover work on the deleted channel a chance to run. The count of
  // active transfers then shows that the transfer itself was removed, not just its owner.
  for (int i = 0; i < 3; ++i) bed_.Pass();
  EXPECT_EQ(bed_.executor().GetStatistics().active, 0u);
}

}  // namespace
}  // namespace ipcam
