// RPC messages: the worked request/response bytes, sessions and dispatch errors.
#include <gtest/gtest.h>

#include "engine/sproto/SpError.h"
#include "engine/sproto/SpRpc.h"
#include "tests/sproto/SpTestUtil.h"

using engine::SpObject;
using engine::SpRpc;
using engine::SpRpcMessage;
using engine::SpSchema;
using sptest::Bytes;
using sptest::Hex;
using sptest::Norm;
using sptest::Obj;

namespace {

// Drives a client and a server through whole exchanges: the client packs a request, the server
// dispatches it and answers with the protocol and session it read, and the client dispatches that
// answer. A response carries no protocol tag, so the client finds the protocol through the session
// its request opened, and the response closes that session again. Packed bytes are compared
// exactly in both directions. Further tests cover user data, refused messages and sessions entered
// by hand.
const char kSchemaR[] = R"(
.package { type 0 : integer  session 1 : integer }
foobar 1 { request { what 0 : string }  response { ok 0 : boolean } }
foo 2 { response { ok 0 : boolean } }
bar 3 { response nil }
blackhole 4 {}
)";

// Client and server views of one schema: the client sends requests of it, the server answers.
struct Pair {
  // Declared first because members are initialised in declaration order and both hosts are built
  // from it.
  std::shared_ptr<SpSchema> schema = SpSchema::Parse(kSchemaR);
  SpRpc client{schema};
  SpRpc server{schema};
  Pair() { client.Attach(schema); }
};

TEST(SpRpc, WorkedRequestsAndResponses) {
  struct Case {
    const char* proto;
    const char* request;  // JSON or null
    int64_t session;      // 0: no session
    const char* requestPacked;
    const char* response;  // JSON or null, only with a session
    const char* responsePacked;
  } cases[] = {
      {"foobar", R"({"what":"foo"})", 1, "55 02 04 04 01 c4 03 66 6f 01 6f", R"({"ok":true})", "55 02 01 04 01 01 04"},
      {"foo", nullptr, 2, "15 02 06 06", R"({"ok":false})", "55 02 01 06 01 01 02"},
      {"bar", nullptr, 3, "15 02 08 08", nullptr, "15 02 01 08"},
      {"blackhole", nullptr, 0, "05 01 0a", nullptr, nullptr},
      {"foobar", R"({"what":"foo"})", 0, "15 01 04 01 71 03 66 6f 6f", nullptr, nullptr},
      {"foobar", R"({"what":"x"})", 40000, "45 02 04 04 4c 40 9c 01 44 01 78", nullptr, nullptr},
  };
  // Small numbers sit in 16-bit header slots as (value + 1) * 2, so 04 04 in the first request
  // means type 1 and session 1. In responses, 01 stands in the type's slot and skips that tag.
  // Session 40000 would need 80002, which overflows 16 bits, so its slot is 00 and the value
  // follows as four bytes, 40 9c 00 00.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proto);
    // A fresh pair for each case lets the open session counts start from zero.
    Pair p;
    SpObject arg = c.request ? Obj(c.request) : SpObject();
    std::string packed;
    p.client.Request(c.proto, c.request ? &arg : nullptr, c.session ? std::optional<int64_t>(c.session) : std::nullopt,
                     packed);
    EXPECT_EQ(Hex(packed), Norm(c.requestPacked));
    EXPECT_EQ(p.client.OpenSessions(), c.session ? 1u : 0u);

    SpRpcMessage req = p.server.Dispatch(packed);
    EXPECT_EQ(req.kind, SpRpcMessage::Kind::Request);
    ASSERT_NE(req.protocol, nullptr);
    EXPECT_EQ(req.protocol->name, c.proto);
    EXPECT_EQ(req.session.has_value(), c.session != 0);
    if (c.request) {
      EXPECT_EQ(*req.arg.Find("what"), *arg.Find("what"));
    }

    // Cases without an expected answer stop here, which leaves session 40000 open until its client
    // is destroyed.
    if (!c.responsePacked) continue;
    SpObject res = c.response ? Obj(c.response) : SpObject();
    std::string answer;
    p.server.Response(*req.protocol, c.response ? &res : nullptr, req.session, answer);
    EXPECT_EQ(Hex(answer), Norm(c.responsePacked));
    SpRpcMessage back = p.client.Dispatch(answer);
    EXPECT_EQ(back.kind, SpRpcMessage::Kind::Response);
    EXPECT_EQ(back.session, c.session);
    EXPECT_EQ(back.protocol->name, c.proto);
    if (c.response) {
      EXPECT_EQ(*back.arg.Find("ok"), *res.Find("ok"));
    } else {
      EXPECT_TRUE(back.arg.IsNil());
    }
    EXPECT_EQ(p.client.OpenSessions(), 0u);
  }
}

TEST(SpRpc, UserDataTravelsInTheHeader) {
  auto s = SpSchema::Parse(R"(
    .package { type 0 : integer  session 1 : integer  ud 2 : string }
    ping 5 { request { n 0 : integer } response { n 0 : integer } })");
  SpRpc client(s), server(s);
  client.Attach(s);
  SpObject arg = Obj(R"({"n":7})");
  SpObject ud("hi");
  std::string packed;
  // The header now has three slots: 0c is type 5, 14 is session 9, and the zero slot sends "hi" to
  // the data part with its length. The body's 10 is n = 7.
  client.Request("ping", &arg, 9, packed, &ud);
  EXPECT_EQ(Hex(packed), Norm("15 03 0c 14 71 02 68 69 01 01 10"));
  SpRpcMessage req = server.Dispatch(packed);
  EXPECT_EQ(req.ud, SpObject("hi"));
  SpObject res = Obj(R"({"n":8})");
  SpObject ud2("yo");
  std::string answer;
  server.Response(*req.protocol, &res, req.session, answer, &ud2);
  EXPECT_EQ(Hex(answer), Norm("15 03 01 14 71 02 79 6f 01 01 12"));
  SpRpcMessage back = client.Dispatch(answer);
  EXPECT_EQ(back.session, 9);
  EXPECT_EQ(*back.arg.Find("n"), SpObject(int64_t(8)));
  EXPECT_EQ(back.ud, SpObject("yo"));
}

TEST(SpRpc, DispatchErrors) {
  Pair p;
  // A request for a tag the host does not declare.
  EXPECT_THROW(p.server.Dispatch(Bytes("05 01 14")), engine::SpError);  // type 9
  // A response for a session nobody opened, and one without a session.
  EXPECT_THROW(p.client.Dispatch(Bytes("15 02 01 08")), engine::SpError);
  // 00 unpacks to eight zero bytes, a header with no fields; without a type it counts as a
  // response.
  EXPECT_THROW(p.client.Dispatch(Bytes("00")), engine::SpError);
  // Garbage that does not unpack, and a request for an unknown protocol name.
  EXPECT_THROW(p.client.Dispatch(Bytes("ff 00 01")), engine::SpError);
  std::string out;
  EXPECT_THROW(p.client.Request("nope", nullptr, 1, out), engine::SpError);
  EXPECT_TRUE(out.empty());
  // A failed request must leave neither output bytes nor an open session, or the client would wait
  // for an answer to a message never sent.
  EXPECT_EQ(p.client.OpenSessions(), 0u);
  // The schema declares what as a string, so encoding the number fails after the protocol has been
  // found.
  SpObject bad = Obj(R"({"what":1})");
  EXPECT_THROW(p.client.Request("foobar", &bad, 1, out), engine::SpError);
  EXPECT_EQ(p.client.OpenSessions(), 0u);
  SpObject some = Obj("{}");
  // The protocol bar declares response nil, so passing even an empty object is an error.
  EXPECT_THROW(p.server.Response(*p.schema->GetProtocol("bar"), &some, 1, out), engine::SpError);
  EXPECT_THROW(SpRpc(p.schema, "header"), engine::SpError);
}

TEST(SpRpc, SessionsEnteredByTag) {
  Pair p;
  p.client.AddSession(0, 1);  // session 0 enters nothing
  EXPECT_EQ(p.client.OpenSessions(), 0u);
  p.client.AddSession(5, 1);
  p.client.AddSession(6, 77);  // unknown tag: open, without a protocol
  ASSERT_TRUE(p.client.FindSession(5).has_value());
  EXPECT_EQ((*p.client.FindSession(5))->name, "foobar");
  ASSERT_TRUE(p.client.FindSession(6).has_value());
  // The outer optional tells whether the session is open; the pointer inside may still be null.
  EXPECT_EQ(*p.client.FindSession(6), nullptr);
  SpRpcMessage m = p.client.Dispatch(Bytes("15 02 01 0e"));  // response, session 6
  EXPECT_EQ(m.protocol, nullptr);
  EXPECT_TRUE(m.arg.IsNil());
  // Dispatch has already closed the session, even though it had no protocol to decode with.
  EXPECT_FALSE(p.client.TakeSession(6).has_value());
}

}  // namespace
