// The three channel kinds on real libcurl transfers against a loopback peer, driven by passes of the
// processing loop: what each hands to which callback, when a request that cannot start fails, and that
// nothing a channel handed to the executor or the scheduler outlives it.
#include "network/curl/curl_http_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "network/curl/channel_calls.h"
#include "network/curl/curl_test_bed.h"
#include "network/curl/loopback_peer.h"

namespace ipcam {
namespace {

using corvane::test::ChannelCalls;
using corvane::test::CurlTestBed;
using corvane::test::LoopbackPeer;
using corvane::test::PeerConnection;
using corvane::test::RefusingPort;
using namespace std::chrono_literals;

std::string Response(const std::string& status, const std::string& body, const std::string& headers = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
         "Connection: close\r\n\r\n" + body;
}

LoopbackPeer::Handler Answer(const std::string& response) {
  return [response](PeerConnection& connection) {
    std::string head;
    if (connection.ReadHead(head)) connection.Write(response);
  };
}

// Reads the request and then keeps the connection open and silent until the client or the peer ends it.
void StaySilent(PeerConnection& connection) {
  std::string bytes;
  while (connection.ReadSome(bytes)) {
  }
}

class ChannelTest : public ::testing::Test {
 protected:
  static std::unique_ptr<IHttpChannel> Make(const std::string& kind, const std::string& options = "") {
    return CreateHttpChannel(kind, {"user", "secret"}, kAuthAny, true, options);
  }
  static void Get(IHttpChannel& channel, const std::string& url, ChannelCalls& calls) {
    channel.Request(url, 5, 0, {}, calls.Header(), calls.Data(), calls.Completion());
  }
  static CCurlHttpChannel& Curl(IHttpChannel& channel) { return dynamic_cast<CCurlHttpChannel&>(channel); }
  std::uint64_t Active() const { return bed_.executor().GetStatistics().active; }

  CurlTestBed bed_;  // first in, last out: the plug-in outlives every channel of a test
};

TEST_F(ChannelTest, TheFactoryKnowsThreeKindsByTheirExactNames) {
  EXPECT_NE(dynamic_cast<CCurlHttpChannel*>(Make("cURL").get()), nullptr);
  EXPECT_NE(dynamic_cast<CCurlContinuousChannel*>(Make("CurlContinuous").get()), nullptr);
  EXPECT_NE(dynamic_cast<CCurlContinuousChannelEx*>(Make("CurlContinuousEx").get()), nullptr);
  for (const std::string name : {"curlcontinuousex", "curl", ""}) {
    try {
      Make(name);
      ADD_FAILURE() << "made a channel of kind '" << name << "'";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), name + " is an unknown channel type.");
    }
  }
}

TEST_F(ChannelTest, AnOptionsTextAddsTheStatusesItAccepts) {
  struct Case {
    const char* name;
    const char* options;
    std::vector<std::uint16_t> codes;
  };
  const Case cases[] = {
      {"two codes", "AcceptHttpCode=401&AcceptHttpCode=403", {401, 403}},
      {"out of range", "AcceptHttpCode=600,AcceptHttpCode=99", {}},
      {"duplicates stay", "x AcceptHttpCode=401 AcceptHttpCode=401", {401, 401}},
      {"digits as strtol reads them", "AcceptHttpCode= 302x", {302}},
      {"no number", "AcceptHttpCode=abc", {}},
      {"next key 16 on", "AcceptHttpCode=1AcceptHttpCode=302", {302}},
      {"a key inside the stride", "AcceptHttpCode=AcceptHttpCode=302", {}},
      {"letter case matters", "accepthttpcode=401", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAcceptedCodes(c.options), c.codes) << c.name;
  // The continuous kinds do not read it.
  EXPECT_EQ(Curl(*Make("cURL", "AcceptHttpCode=401")).accepted_codes(), std::vector<std::uint16_t>{401});
  EXPECT_TRUE(
      Curl(*CreateHttpChannel("CurlContinuous", {}, kAuthAny, true, "AcceptHttpCode=401")).accepted_codes().empty());
}

TEST_F(ChannelTest, ConnectionErrorsAreTheThreeWaysOfNotReachingThePeer) {
  const auto channel = Make("cURL");
  for (const int code : {7, 28, 35, 7 + 65536}) EXPECT_TRUE(channel->IsConnectionError(static_cast<CURLcode>(code)));
  for (const int code : {0, 6, 56, 60}) EXPECT_FALSE(channel->IsConnectionError(static_cast<CURLcode>(code)));
  EXPECT_EQ(channel->PauseCode(), 0x10000001u);
}

TEST_F(ChannelTest, ThePlainKindHandsOverTheWholeBodyOnceWithATerminatingZero) {
  LoopbackPeer peer([](PeerConnection& connection) {
    std::string head;
    if (!connection.ReadHead(head)) return;
    // An interim status line first: the last status line decides.
    connection.Write("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    connection.Write("5\r\nhello\r\n");
    connection.Write("6\r\n world\r\n0\r\n\r\n");
  });
  const auto channel = Make("cURL");
  ChannelCalls calls;
  calls.data_result = true;
  Get(*channel, peer.Url("/body"), calls);
  ASSERT_TRUE(bed_.RunUntil([&] { return calls.Ended(); }));

  EXPECT_EQ(calls.data, std::vector<std::string>{std::string("hello world\0", 12)});
  EXPECT_TRUE(calls.failures.empty());
  ASSERT_GE(calls.headers.size(), 2u);
  EXPECT_EQ(calls.headers[0], "HTTP/1.1 100 Continue\r\n");
  EXPECT_EQ(Curl(*channel).http_status(), 0);  // reset after the callback
  EXPECT_EQ(bed_.changes(), 1);                // the data callback's result
  EXPECT_EQ(channel->LocalAddress(), "127.0.0.1");
  EXPECT_FALSE(channel->WasRedirected());
  EXPECT_FALSE(Curl(*channel).busy());
}

TEST_F(ChannelTest, AStatusThatIsNotAcceptedReachesTheCompletionWithItsText) {
  struct Case {
    const char* name;
    const char* kind;
    const char* options;
    std::string response;
    std::uint16_t code;  // 0: the data callback gets the body
    std::string text;
  };
  const Case cases[] = {
      {"empty body", "cURL", "", Response("404 Not Found", ""), 404, std::string(1, '\0')},
      {"body as text", "cURL", "", Response("403 Forbidden", "no"), 403, std::string("no\0", 3)},
      {"accepted by options", "cURL", "AcceptHttpCode=401", Response("401 Unauthorized", "ok"), 0,
       std::string("ok\0", 3)},
      {"204 is accepted", "cURL", "", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", 0, std::string(1, '\0')},
      {"Ex: libcurl's text, none here", "CurlContinuousEx", "", Response("404 Not Found", "gone"), 404, ""},
  };
  for (const Case& c : cases) {
    LoopbackPeer peer(Answer(c.response));
    const auto channel = CreateHttpChannel(c.kind, {}, kAuthAny, true, c.options);
    ChannelCalls calls;
    Get(*channel, peer.Url(), calls);
    ASSERT_TRUE(bed_.RunUntil([&] { return calls.Ended(); })) << c.name;
    if (c.code == 0) {
      EXPECT_TRUE(calls.failures.empty()) << c.name;
      EXPECT_EQ(calls.Received(), c.text) << c.name;
    } else {
      ASSERT_EQ(calls.failures.size(), 1u) << c.name;
      EXPECT_EQ(calls.failures[0].code, c.code) << c.name;
      EXPECT_EQ(calls.failures[0].text, c.text) << c.name;
    }
  }
}

TEST_F(ChannelTest, ATransferErrorCarriesLibcurlsTextAndNoCredentials) {
  for (const char* kind : {"cURL", "CurlContinuousEx"}) {
    RefusingPort refusing;
    const auto channel = Make(kind);
    ChannelCalls calls;
    Get(*channel, refusing.Url(), calls);
    ASSERT_TRUE(bed_.RunUntil([&] { return calls.Ended(); })) << kind;
    ASSERT_EQ(calls.failures.size(), 1u) << kind;
    EXPECT_EQ(calls.failures[0].code, CURLE_COULDNT_CONNECT) << kind;
    EXPECT_NE(calls.failures[0].text.find("127.0.0.1"), std::string::npos) << calls.failures[0].text;
    EXPECT_EQ(calls.failures[0].text.find("secret"), std::string::npos) << kind;
    EXPECT_TRUE(calls.data.empty()) << kind;
  }
}

TEST_F(ChannelTest, AReceiveErrorCountsAsAChangeOnThePlainKindOnly) {
  // A reset in the middle of the body: libcurl reports CURLE_RECV_ERROR. The peer resets once the client
  // has read the head, as a reset that meets libcurl still busy with its request is a send error instead.
  std::atomic<bool> head_read{false};
  const auto reset_mid_body = [&head_read](PeerConnection& connection) {
    std::string head;
    if (!connection.ReadHead(head)) return;
    connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nten bytes.");
    while (!head_read) std::this_thread::sleep_for(1ms);
    connection.Close(true);
  };
  struct Case {
    const char* kind;
    int changes;
  };
  for (const Case& c : {Case{"cURL", 1}, Case{"CurlContinuousEx", 0}}) {
    head_read = false;
    LoopbackPeer peer(reset_mid_body);
    const auto channel = Make(c.kind);
    ChannelCalls calls;  // the completion answers false
    const int changes_before = bed_.changes();
    const ipcam::HeaderCallback record_header = calls.Header();
    channel->Request(
        peer.Url(), 5, 0, {},
        [&](const char* line, std::size_t length) {
          if (length <= 2) head_read = true;
          return record_header(line, length);
        },
        calls.Data(), calls.Completion());
    ASSERT_TRUE(bed_.RunUntil([&] { return !calls.failures.empty(); })) << c.kind;
    EXPECT_EQ(calls.failures[0].code, CURLE_RECV_ERROR) << c.kind << ": " << calls.failures[0].text;
    EXPECT_EQ(bed_.changes() - changes_before, c.changes) << c.kind;
  }
}

TEST_F(ChannelTest, TheStreamingKindsHandOverEveryChunkAsItArrives) {
  for (const char* kind : {"CurlContinuous", "CurlContinuousEx"}) {
    std::atomic<bool> go_on{false};
    LoopbackPeer peer([&go_on](PeerConnection& connection) {
      std::string head;
      if (!connection.ReadHead(head)) return;
      connection.Write("HTTP/1.0 200 OK\r\n\r\nfirst");
      while (!go_on) std::this_thread::sleep_for(1ms);
      connection.Write("second");
    });
    const auto channel = Make(kind);
    ChannelCalls calls;
    Get(*channel, peer.Url(), calls);
    ASSERT_TRUE(bed_.RunUntil([&] { return calls.Received() == "first"; })) << kind;
    go_on = true;
    ASSERT_TRUE(bed_.RunUntil([&] { return calls.Ended(); })) << kind;
    EXPECT_EQ(calls.data, (std::vector<std::string>{"first", "second", std::string(1, '\0')})) << kind;
    EXPECT_TRUE(calls.failures.empty()) << kind;
  }
}

TEST_F(ChannelTest, ARequestOnABusyChannelFailsTenSecondsLaterAndEndsTheRunningOne) {
  struct Case {
    const char* kind;
    std::uint16_t code;
  };
  for (const Case& c : {Case{"cURL", 103}, Case{"CurlContinuous", 103}, Case{"CurlContinuousEx", 102}}) {
    LoopbackPeer peer(StaySilent);
    const auto channel = Make(c.kind);
    ChannelCalls running, refused;
    Get(*channel, peer.Url(), running);
    ASSERT_TRUE(bed_.RunUntil([&] { return peer.connections() == 1; })) << c.kind;
    Get(*channel, peer.Url("/second"), refused);
    EXPECT_EQ(Active(), 1u) << c.kind;  // the running transfer goes on

    bed_.Advance(9999ms);
    EXPECT_TRUE(running.failures.empty()) << c.kind;
    bed_.Advance(1ms);
    ASSERT_EQ(running.failures.size(), 1u) << c.kind;
    EXPECT_EQ(running.failures[0].code, c.code) << c.kind;
    EXPECT_TRUE(refused.failures.empty() && refused.data.empty()) << c.kind;  // nothing of it was kept
    EXPECT_FALSE(Curl(*channel).busy()) << c.kind;
    EXPECT_EQ(Active(), 0u) << c.kind;  // and nothing of the ended request calls back any more
  }
}

TEST_F(ChannelTest, ARequestTheExecutorRefusesFailsTenSecondsLater) {
  struct Case {
    const char* kind;
    std::uint16_t code;
  };
  for (const Case& c : {Case{"cURL", 104}, Case{"CurlContinuousEx", 102}}) {
    // A fresh table of 16 slots, all taken.
    bed_.executor().SetLimits(16, 16);
    std::vector<RequestId> fillers;
    while (fillers.size() < 16) {
      std::shared_ptr<CURL> easy(curl_easy_init(), curl_easy_cleanup);
      fillers.push_back(bed_.executor().AddRequest(easy, [](CURLcode) { return false; }));
    }
    const auto channel = Make(c.kind);
    ChannelCalls calls;
    Get(*channel, "http://127.0.0.1:9/", calls);
    EXPECT_EQ(Curl(*channel).request_id(), -1) << c.kind;
    EXPECT_TRUE(Curl(*channel).busy()) << c.kind;  // the URL is kept
    for (const RequestId id : fillers) bed_.executor().Remove(id);

    bed_.Advance(10000ms);
    ASSERT_EQ(calls.failures.size(), 1u) << c.kind;
    EXPECT_EQ(calls.failures[0].code, c.code) << c.kind;
    EXPECT_FALSE(Curl(*channel).busy()) << c.kind;
  }
}

TEST_F(ChannelTest, AbortRightAfterRequestCallsNothingEver) {
  LoopbackPeer peer(Answer(Response("200 OK", "never read")));
  const auto channel = Make("CurlContinuousEx");
  ChannelCalls calls;
  Get(*channel, peer.Url(), calls);
  channel->Abort();
  EXPECT_EQ(Active(), 0u);
  for (int i = 0; i < 5; ++i) bed_.Pass();
  bed_.Advance(20s);
  EXPECT_TRUE(calls.data.empty() && calls.failures.empty() && calls.headers.empty());
  EXPECT_EQ(peer.connections(), 0);
  EXPECT_FALSE(Curl(*channel).busy());
}

TEST_F(ChannelTest, NothingAChannelHandedOnOutlivesIt) {
  LoopbackPeer silent(StaySilent);

  // A delayed failure after a second request, and the registered transfer.
  auto channel = Make("CurlContinuousEx");
  ChannelCalls calls;
  Get(*channel, silent.Url(), calls);
  Get(*channel, silent.Url(), calls);
  EXPECT_EQ(bed_.WaitingJobs(), 1u);
  EXPECT_EQ(Active(), 1u);
  channel.reset();
  EXPECT_EQ(bed_.WaitingJobs(), 0u);
  EXPECT_EQ(Active(), 0u);
  bed_.Advance(20s);

  // A delayed failure left waiting by a completion, then the channel deleted.
  std::atomic<bool> answer{false};
  LoopbackPeer answering([&answer](PeerConnection& connection) {
    std::string head;
    if (!connection.ReadHead(head)) return;
    while (!answer) std::this_thread::sleep_for(1ms);
    connection.Write(Response("200 OK", "done"));
  });
  channel = Make("cURL");
  ChannelCalls first;
  Get(*channel, answering.Url(), first);
  Get(*channel, answering.Url(), first);
  answer = true;
  ASSERT_TRUE(bed_.RunUntil([&] { return first.Ended(); }));
  EXPECT_EQ(first.Received(), std::string("done\0", 5));
  EXPECT_EQ(bed_.WaitingJobs(), 1u);
  channel.reset();
  EXPECT_EQ(bed_.WaitingJobs(), 0u);
  bed_.Advance(20s);
  EXPECT_TRUE(first.failures.empty());
}

TEST_F(ChannelTest, ADelayedFailureLeftWaitingKeepsItsTime) {
  std::atomic<bool> answer{false};
  LoopbackPeer peer([&answer](PeerConnection& connection) {
    std::string head;
    if (!connection.ReadHead(head)) return;
    if (head.starts_with("GET /first")) {
      while (!answer) std::this_thread::sleep_for(1ms);
      connection.Write(Response("200 OK", "done"));
      return;
    }
    StaySilent(connection);
  });
  const auto channel = Make("cURL");
  ChannelCalls first, second;
  Get(*channel, peer.Url("/first"), first);
  bed_.Advance(3000ms);
  Get(*channel, peer.Url("/busy"), first);  // due 10 s from now
  answer = true;
  ASSERT_TRUE(bed_.RunUntil([&] { return first.Ended(); }));
  Get(*channel, peer.Url("/second"), second);
  ASSERT_TRUE(bed_.RunUntil([&] { return peer.connections() == 2; }));

  bed_.Advance(9999ms);
  EXPECT_TRUE(second.failures.empty());
  bed_.Advance(1ms);
  ASSERT_EQ(second.failures.size(), 1u);
  EXPECT_EQ(second.failures[0].code, 103);
  EXPECT_EQ(Active(), 0u);
}

TEST_F(ChannelTest, ACallbackMayDeleteItsChannel) {
  // Mid-stream, inside libcurl's write callback; and in the completion job.
  LoopbackPeer streaming([](PeerConnection& connection) {
    std::string head;
    if (!connection.ReadHead(head)) return;
    connection.Write("HTTP/1.0 200 OK\r\n\r\n");
    const std::string chunk(4096, 'x');
    while (connection.Write(chunk)) {
    }
  });
  auto channel = Make("CurlContinuousEx");
  ChannelCalls calls;
  calls.on_data = [&channel] { channel.reset(); };
  Get(*channel, streaming.Url(), calls);
  ASSERT_TRUE(bed_.RunUntil([&] { return channel == nullptr; }));
  for (int i = 0; i < 5; ++i) bed_.Pass();
  EXPECT_EQ(calls.data.size(), 1u);
  EXPECT_EQ(Active(), 0u);

  RefusingPort refusing;
  channel = Make("cURL");
  ChannelCalls failing;
  failing.on_failure = [&channel] { channel.reset(); };
  Get(*channel, refusing.Url(), failing);
  ASSERT_TRUE(bed_.RunUntil([&] { return channel == nullptr; }));
  EXPECT_EQ(failing.failures.size(), 1u);
}

TEST_F(ChannelTest, AnExceptionFromACallbackEndsTheTransferInsteadOfCrossingLibcurl) {
  LoopbackPeer peer(Answer("HTTP/1.0 200 OK\r\n\r\nbody"));
  std::vector<std::string> reported;
  bed_.executor().error_reporter = [&reported](const char* text) { reported.emplace_back(text); };
  const auto channel = Make("CurlContinuousEx");
  ChannelCalls calls;
  calls.on_data = [] { throw std::runtime_error("no room"); };
  Get(*channel, peer.Url(), calls);
  ASSERT_TRUE(bed_.RunUntil([&] { return !calls.failures.empty(); }));
  EXPECT_EQ(calls.failures[0].code, CURLE_WRITE_ERROR);
  EXPECT_EQ(reported, std::vector<std::string>{"Error 'no room' processing HTTP response."});
}

TEST_F(ChannelTest, ACallbackMayStartTheNextRequestOnceItHasAborted) {
  LoopbackPeer peer([](PeerConnection& connection) {
    std::string head;
    if (connection.ReadHead(head)) connection.Write(Response("200 OK", head.substr(4, head.find(' ', 4) - 4)));
  });
  const auto channel = Make("cURL");
  ChannelCalls first, second;
  first.on_data = [&] {
    channel->Abort();
    Get(*channel, peer.Url("/second"), second);
  };
  Get(*channel, peer.Url("/first"), first);
  ASSERT_TRUE(bed_.RunUntil([&] { return second.Ended(); }));
  EXPECT_EQ(first.Received(), std::string("/first\0", 7));
  EXPECT_EQ(second.Received(), std::string("/second\0", 8));
}

TEST_F(ChannelTest, CredentialsGoToLibcurlWhichAnswersTheChallenge) {
  std::vector<std::string> heads;
  std::mutex mutex;
  LoopbackPeer peer([&](PeerConnection& connection) {
    std::string head;
    while (connection.ReadHead(head)) {
      std::lock_guard<std::mutex> lock(mutex);
      heads.push_back(head);
      const bool authorised = head.find("Authorization: Basic dXNlcjpzZWNyZXQ=\r\n") != std::string::npos;
      connection.Write(authorised ? Response("200 OK", "in")
                                  : "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                                    "Content-Length: 0\r\n\r\n");
    }
  });
  const auto channel = CreateHttpChannel("cURL", {"nobody", "wrong"}, kAuthAny, true, "");
  channel->SetCredential(1, "user");
  channel->SetCredential(2, "secret");
  channel->SetCredential(3, "ignored");
  ChannelCalls calls;
  Get(*channel, peer.Url(), calls);
  ASSERT_TRUE(bed_.RunUntil([&] { return calls.Ended(); }));
  EXPECT_EQ(calls.Received(), std::string("in\0", 3));
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(heads.size(), 2u);  // asked without, then answered the challenge
  EXPECT_EQ(heads[0].find("Authorization"), std::string::npos);
}

TEST_F(ChannelTest, SetReuseDecidesWhetherAConnectionIsUsedAgain) {
  const LoopbackPeer::Handler keep_alive = [](PeerConnection& connection) {
    std::string head;
    while (connection.ReadHead(head)) connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  };
  struct Case {
    std::int32_t value;
    int connections;
  };
  for (const Case& c : {Case{1, 1}, Case{0, 2}}) {
    LoopbackPeer peer(keep_alive);
    const auto channel = Make("cURL");
    channel->SetReuse(0, c.value);
    channel->SetReuse(1, 0);  // not an option: ignored
    for (int i = 0; i < 2; ++i) {
      ChannelCalls calls;
      Get(*channel, peer.Url(), calls);
      ASSERT_TRUE(bed_.RunUntil([&] { return calls.Ended(); }));
      EXPECT_EQ(calls.Received(), std::string("ok\0", 3));
    }
    EXPECT_EQ(peer.connections(), c.connections) << "reuse value " << c.value;
  }
}

}  // namespace
}  // namespace ipcam
