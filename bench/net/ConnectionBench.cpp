// Small messages received on loopback, drained and dispatched to callbacks: a peer thread
// pushes server requests as fast as the socket takes them; the main thread runs the
// connection's per-frame step until every message of the batch reached its callback.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "engine/net/TcpSocket.h"
#include "engine/sproto/SpPack.h"
#include "engine/sproto/SpRpc.h"
#include "game/net/ProtocolProcessor.h"
#include "game/net/RemoteConnection.h"

namespace {

const char kS2c[] =
    ".package { type 0 : integer  session 1 : integer }\n"
    "heartbeat 1 {}\n"
    "notice 2 { request { id 0 : integer  text 1 : string } }\n";
const char kC2s[] = ".package { type 0 : integer  session 1 : integer }\nsayhello 1 {}\n";

// The bytes of `count` small server requests (a numbered notice with a short text each).
std::string Batch(int count) {
  auto schema = engine::SpSchema::Parse(kS2c);
  engine::SpRpc rpc(schema);
  rpc.Attach(schema);
  std::string all;
  for (int i = 0; i < count; ++i) {
    engine::SpObject arg = engine::SpObject::NewTable();
    arg["id"] = 100000 + i;
    arg["text"] = "someone hid";
    std::string packed;
    rpc.Request("notice", &arg, std::nullopt, packed);
    all.push_back(char(packed.size() >> 8));
    all.push_back(char(packed.size() & 0xff));
    all += packed;
  }
  return all;
}

void BM_ReceiveDrainDispatch(benchmark::State& state) {
  const int perBatch = int(state.range(0));
  const std::string batch = Batch(perBatch);
  engine::TcpListener listener;
  int port = listener.Listen("127.0.0.1", 0, nullptr);
  std::atomic<int> batchesWanted{0};
  std::atomic<bool> quit{false};
  std::thread peer([&] {
    auto s = listener.Accept(5000);
    if (!s) return;
    s->SetNoDelay(true);
    int sent = 0;
    while (!quit) {
      if (sent < batchesWanted) {
        if (!s->SendAll(batch.data(), batch.size(), nullptr)) return;
        ++sent;
      } else {
        std::this_thread::yield();
      }
    }
  });

  Heartbeat::s_useTimerThread = false;
  RemoteConnection c;
  ProtocolProcessor processor;
  int64_t received = 0;
  ProtocolProcessor::AddCallback(SpRpcOp::Request, "notice",
                                 ProtoCallback(nullptr, "count", [&](const std::string&, const engine::SpObject* arg) {
                                   received += arg != nullptr;
                                 }));
  c.Initialize(kS2c, kC2s, "package", [&](SpRpcResult& r) { processor.onRecvData(r); }, false);
  c.Connect("127.0.0.1", port, false);
  while (c.curNetState() == NetState::ConnectStart) c.Update(0.016f);
  if (c.curNetState() != NetState::ConnectSuccess) {
    state.SkipWithError("no connection");
    quit = true;
    peer.join();
    return;
  }
  int64_t target = 0;
  for (auto _ : state) {
    target += perBatch;
    ++batchesWanted;
    // One frame of 0.06 s per step: every step drains what the I/O thread has queued.
    while (received < target) c.Update(0.06f);
  }
  state.SetItemsProcessed(received);
  quit = true;
  c.Close();
  peer.join();
  Heartbeat::s_useTimerThread = true;
}
BENCHMARK(BM_ReceiveDrainDispatch)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
