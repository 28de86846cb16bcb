// Codec throughput on a ~600-byte mixed record (integers, strings, a double, a boolean, an
// integer array and a nested array of structs).  Bytes processed are the record's encoded
// (unpacked) size.  Run on one core: taskset -c 2 build/bench/hs_sproto_bench
#include <benchmark/benchmark.h>

#include "engine/sproto/SpCodec.h"
#include "engine/sproto/SpPack.h"
#include "engine/sproto/SpRpc.h"
#include "engine/sproto/SpVisit.h"

namespace {

// Measures the sproto codec stage by stage and combined: encoding, packing, their inverses, and a
// whole request through SpRpc. One Fixture, built on first use, holds the schema, the record as an
// SpObject and its encoded and packed forms, which the benchmarks read as their input. Decoding is
// timed into a generic SpObject and, through RecordSink, into plain structs. As the throughput
// figures count the same encoded size, the stages can be compared directly. The field tags below
// are repeated as case labels in RecordSink, so the two must change together.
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
  // Must stay declared before record: members are initialised in declaration order, and record's
  // initialiser reads the schema.
  std::shared_ptr<engine::SpSchema> schema = engine::SpSchema::Parse(kSchema);
  // Refers into the schema, which the pointer above keeps alive. The lookup is dereferenced at
  // once, so kSchema has to define a type of this name.
  const engine::SpType& record = *schema->GetType("Record");
  engine::SpObject value;
  std::string encoded, packed;
  Fixture() {
    value["id"] = 1234567;
    value["name"] = "player_of_the_hide_and_seek";
    value["level"] = 42;
    // Larger than 32 bits can hold, so the record also covers wide integers.
    value["coins"] = int64_t(98765432100);
    value["online"] = true;
    value["motto"] = std::string(16, 'm');
    value["uid"] = int64_t(-77);
    // A reference into value, so the pushes below land in the record itself. No other key is added
    // to value until the array is complete.
    auto& items = value["items"];
    items = engine::SpObject::NewArray();
    for (int i = 0; i < 8; ++i) {
      engine::SpObject it = engine::SpObject::NewTable();
      it["id"] = 100000 + i * 7919;
      // Names run from prop_0 to prop_217, so their lengths differ a little between items.
      it["name"] = "prop_" + std::to_string(i * 31);
      it["count"] = i;
      it["price"] = 9.99 * i;
      it["owner"] = 5000000 + i;
      items.Push(std::move(it));
    }
    auto& scores = value["scores"];
    scores = engine::SpObject::NewArray();
    for (int i = 0; i < 12; ++i) scores.Push(i * 1000003);
    // Packing takes the encoded bytes as input, so this order matters. Both results are kept for
    // the benchmarks that start from a later stage.
    engine::SpEncode(record, value, encoded);
    engine::SpPack(encoded, packed);
  }
};

// A function-local static is built on the first call. The benchmarks call this ahead of their
// timed loop, so building the fixture is not measured.
Fixture& F() {
  static Fixture f;
  return f;
}

void BM_EncodePack(benchmark::State& state) {
  auto& f = F();
  std::string enc, out;
  for (auto _ : state) {
    // Clearing empties the strings but leaves their storage in place, so later iterations measure
    // the codec rather than memory allocation.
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

// Encoding without the packing step; the gap to BM_EncodePack is roughly the price of packing.
void BM_Encode(benchmark::State& state) {
  auto& f = F();
  std::string enc;
  for (auto _ : state) {
    enc.clear();
    engine::SpEncode(f.record, f.value, enc);
    benchmark::DoNotOptimize(enc.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.encoded.size()));
}
BENCHMARK(BM_Encode);

void BM_UnpackDecode(benchmark::State& state) {
  auto& f = F();
  std::string plain;
  // Kept outside the loop, so each pass decodes into the object left by the one before.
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

// The record as a game would hold it: a plain struct the decoder fills through a sink.
struct Item {
  int64_t id = 0, count = 0, owner = 0;
  std::string name;
  double price = 0;
};
struct Record {
  int64_t id = 0, level = 0, coins = 0, uid = 0;
  std::string name, motto;
  bool online = false;
  std::vector<Item> items;
  std::vector<int64_t> scores;
};

// Receives the decoder's callbacks and stores each value by its field tag. While m_item is set,
// values belong to that item, otherwise to the record. Storage already in the record is reused, so
// repeated decoding into one Record settles without new allocations for its items.
class RecordSink {
 public:
  explicit RecordSink(Record& r) : m_r(r) {}
  void Integer(const engine::SpField& f, int64_t v) {
    // Tags are numbered per type, so the same tag means different fields: 2 is count in an Item
    // but level in a Record.
    if (m_item) {
      switch (f.tag) {
        case 0: m_item->id = v; break;
        case 2: m_item->count = v; break;
        case 4: m_item->owner = v; break;
      }
      return;
    }
    switch (f.tag) {
      case 0: m_r.id = v; break;
      case 2: m_r.level = v; break;
      case 3: m_r.coins = v; break;
      // Array elements arrive one call at a time under the array's own tag; BeginArray has emptied
      // the vector before the first.
      case 7: m_r.scores.push_back(v); break;
      case 8: m_r.uid = v; break;
    }
  }
  // No field in kSchema is a decimal, so there is nothing to store.
  void Decimal(const engine::SpField&, double) {}
  void Double(const engine::SpField&, double v) {
    if (m_item) m_item->price = v;
  }
  void Boolean(const engine::SpField&, bool v) { m_r.online = v; }
  // The characters are copied into the struct, so the view need not outlive the call. An Item has
  // one string, while a Record has name (tag 1) and motto (tag 5).
  void String(const engine::SpField& f, std::string_view v) {
    if (m_item)
      m_item->name.assign(v);
    else if (f.tag == 1)
      m_r.name.assign(v);
    else
      m_r.motto.assign(v);
  }
  void BeginStruct(const engine::SpField&) {
    // Grows the vector only when the existing slots are used up: the first pass adds 8 items,
    // later passes refill them. The pointer is taken afterwards, because growing may move the
    // items.
    if (m_next == m_r.items.size()) m_r.items.emplace_back();
    m_item = &m_r.items[m_next++];
    *m_item = Item{m_item->id, 0, 0, std::move(m_item->name), 0};
    // The statement above moves the name out and back in to keep its buffer; this drops the old
    // characters.
    m_item->name.clear();
  }
  // Without this, a record field after the items, such as uid, would be looked up among the item's
  // tags.
  void EndStruct(const engine::SpField&) { m_item = nullptr; }
  void BeginArray(const engine::SpField& f, size_t n) {
    if (f.tag == 7) {
      m_r.scores.clear();
      m_r.scores.reserve(n);
    } else {
      // Rewinds to the first slot without destroying the items, so that their string buffers can
      // be reused.
      m_next = 0;
    }
  }
  void EndArray(const engine::SpField& f) {
    // Drops slots left from a longer earlier array: with 8 items stored and 5 decoded, the last
    // three go.
    if (f.tag == 6) m_r.items.resize(m_next);
  }

 private:
  Record& m_r;
  // Points into m_r.items while a struct is being read, and is null outside one.
  Item* m_item = nullptr;
  size_t m_next = 0;
};

void BM_UnpackDecodeIntoStruct(benchmark::State& state) {
  auto& f = F();
  std::string plain;
  // Lives across iterations so that its storage is reused; the sink is made anew each time and
  // starts with no current item.
  Record r;
  for (auto _ : state) {
    plain.clear();
    engine::SpUnpack(f.packed, plain);
    RecordSink sink(r);
    engine::SpDecodeInto(f.record, plain, sink);
    benchmark::DoNotOptimize(r);
  }
  // The expected values repeat the Fixture's 8 items, 12 scores and name, so a change there must
  // be made here too.
  if (r.items.size() != 8 || r.scores.size() != 12 || r.name != "player_of_the_hide_and_seek")
    state.SkipWithError("the struct was not filled");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.encoded.size()));
}
BENCHMARK(BM_UnpackDecodeIntoStruct);

void BM_DecodeIntoStruct(benchmark::State& state) {
  auto& f = F();
  Record r;
  for (auto _ : state) {
    RecordSink sink(r);
    // Starts from the encoded bytes, so it leaves out the unpacking that BM_UnpackDecodeIntoStruct
    // includes.
    engine::SpDecodeInto(f.record, f.encoded, sink);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.encoded.size()));
}
BENCHMARK(BM_DecodeIntoStruct);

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
    // The name must match the protocol in kSchema, whose request type is the Record held in
    // f.value. Sessions count up from 1, so no two requests share a number.
    client.Request("update", &f.value, ++session, out);
    auto m = server.Dispatch(out);
    // No response is ever dispatched to the client here, so the session is taken back by hand
    // before the next request.
    client.TakeSession(session);
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.encoded.size()));
}
BENCHMARK(BM_RpcRequestAndDispatch);

}  // namespace

BENCHMARK_MAIN();
