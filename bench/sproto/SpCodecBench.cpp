// Codec throughput on a 1 KB mixed record (integers, strings, a nested array of structs).
// Bytes processed are the record's encoded (unpacked) size.
#include <benchmark/benchmark.h>

#include "engine/sproto/SpCodec.h"
#include "engine/sproto/SpPack.h"
#include "engine/sproto/SpRpc.h"

namespace {

const char kSchema[] = R"(
.package { type 0 : integer  session 1 : integer }
.Item { id 0 : integer  name 1 : string  count 2 : integer  price 3 : double  owner 4 : integer }
.Record {
  id 0 : integer  name 1 : string  level 2 : integer  coins 3 : integer  online 4 : boolean
  motto 5 : string  items 6 : *Item  scores 7 : *integer  uid 8 : integer
}
update 1 { request Record }
)";

struct Fixture {
  std::shared_ptr<engine::SpSchema> schema = engine::SpSchema::Parse(kSchema);
  const engine::SpType& record = *schema->GetType("Record");
  engine::SpObject value;
  std::string encoded, packed;
  Fixture() {
    value["id"] = 1234567;
    value["name"] = "player_of_the_hide_and_seek";
    value["level"] = 42;
    value["coins"] = int64_t(98765432100);
    value["online"] = true;
    value["motto"] = std::string(120, 'm');
    value["uid"] = int64_t(-77);
    auto& items = value["items"];
    items = engine::SpObject::NewArray();
    for (int i = 0; i < 14; ++i) {
      engine::SpObject it = engine::SpObject::NewTable();
      it["id"] = 100000 + i * 7919;
      it["name"] = "prop_" + std::to_string(i * 31);
      it["count"] = i;
      it["price"] = 9.99 * i;
      it["owner"] = 5000000 + i;
      items.Push(std::move(it));
    }
    auto& scores = value["scores"];
    scores = engine::SpObject::NewArray();
    for (int i = 0; i < 24; ++i) scores.Push(i * 1000003);
    engine::SpEncode(record, value, encoded);
    engine::SpPack(encoded, packed);
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_EncodePack(benchmark::State& state) {
  auto& f = F();
  std::string enc, out;
  for (auto _ : state) {
    enc.clear();
    out.clear();
    engine::SpEncode(f.record, f.value, enc);
    engine::SpPack(enc, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.encoded.size()));
  state.counters["encoded_bytes"] = double(f.encoded.size());
  state.counters["packed_bytes"] = double(f.packed.size());
}
BENCHMARK(BM_EncodePack);

void BM_UnpackDecode(benchmark::State& state) {
  auto& f = F();
  std::string plain;
  engine::SpObject out;
  for (auto _ : state) {
    plain.clear();
    engine::SpUnpack(f.packed, plain);
    engine::SpDecode(f.record, plain, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.encoded.size()));
}
BENCHMARK(BM_UnpackDecode);

void BM_Pack(benchmark::State& state) {
  auto& f = F();
  std::string out;
  for (auto _ : state) {
    out.clear();
    engine::SpPack(f.encoded, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.encoded.size()));
}
BENCHMARK(BM_Pack);

void BM_Unpack(benchmark::State& state) {
  auto& f = F();
  std::string out;
  for (auto _ : state) {
    out.clear();
    engine::SpUnpack(f.packed, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.encoded.size()));
}
BENCHMARK(BM_Unpack);

void BM_RpcRequestAndDispatch(benchmark::State& state) {
  auto& f = F();
  engine::SpRpc client(f.schema), server(f.schema);
  client.Attach(f.schema);
  std::string out;
  int64_t session = 0;
  for (auto _ : state) {
    out.clear();
    client.Request("update", &f.value, ++session, out);
    auto m = server.Dispatch(out);
    client.TakeSession(session);
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.encoded.size()));
}
BENCHMARK(BM_RpcRequestAndDispatch);

}  // namespace

BENCHMARK_MAIN();
