#pragma once
// Decoding without a value tree: the decoder walks the wire bytes of one struct and hands every
// known field it meets to a sink, which puts the value wherever its caller wants it (a plain C++
// struct, Lua tables, an SpObject tree).  Throws SpError on bytes that are not a valid encoding.
//
// A sink provides (values of a field that is an array arrive between BeginArray and EndArray,
// one call per element, in wire order):
//   void Integer(const SpField&, int64_t);          plain integers
//   void Decimal(const SpField&, double);           integer(N), already divided by 10^N
//   void Double(const SpField&, double);
//   void Boolean(const SpField&, bool);
//   void String(const SpField&, std::string_view);  string and binary
//   void BeginStruct(const SpField&);               a nested struct (a field or an element):
//   void EndStruct(const SpField&);                 its fields are visited in between
//   void BeginArray(const SpField&, size_t count);  count: the number of elements
//   void EndArray(const SpField&);
// The top-level struct itself gets no Begin/End call.
#include <cstring>
#include <string_view>

#include "engine/sproto/SpError.h"
#include "engine/sproto/SpSchema.h"
#include "engine/sproto/SpWire.h"

namespace engine {

// Structs nested this deep are refused both ways (each nested struct is one level, whether it
// is a field or an array element).
constexpr int kSpMaxDepth = 64;

[[noreturn]] inline void SpDecodeError(const char* why) { throw SpError(std::string("decode error: ") + why); }

template <class Sink>
class SpVisitDecoder {
 public:
  explicit SpVisitDecoder(Sink& sink) : m_sink(sink) {}

  // Visits the struct at p (n bytes available); returns the bytes it used.
  size_t Struct(const SpType& t, const uint8_t* p, size_t n, int depth) {
    using namespace spwire;
    if (depth >= kSpMaxDepth) throw SpError("The table is too deep");
    if (n < 2) SpDecodeError("short header");
    const uint32_t count = GetU16(p);
    if (n < 2 + 2 * size_t(count)) SpDecodeError("field records missing");
    const uint8_t* rec = p + 2;
    const uint8_t* data = rec + 2 * count;
    const uint8_t* end = p + n;
    int tag = -1;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t r = GetU16(rec + 2 * i);
      if (r & 1) {
        tag += int((r + 1) / 2);
        continue;
      }
      ++tag;
      const uint8_t* chunk = nullptr;
      size_t len = 0;
      if (r == 0) {
        if (size_t(end - data) < 4) SpDecodeError("chunk length truncated");
        len = GetU32(data);
        if (size_t(end - data) - 4 < len) SpDecodeError("chunk truncated");
        chunk = data + 4;
        data += 4 + len;
      }
      const SpField* f = t.FieldByTag(tag);
      if (!f) continue;  // a newer peer's field: skipped
      if (r != 0) {
        if (f->array) SpDecodeError("inline value on an array");
        const int64_t iv = int64_t(r / 2) - 1;
        if (f->type == SpFieldType::Integer) {
          if (f->IsDecimal())
            m_sink.Decimal(*f, double(iv) / double(f->multiplier));
          else
            m_sink.Integer(*f, iv);
        } else if (f->type == SpFieldType::Boolean) {
          m_sink.Boolean(*f, iv != 0);
        } else {
          SpDecodeError("inline value on a field that needs data");
        }
        continue;
      }
      if (f->array)
        Array(*f, chunk, len, depth);
      else
        Value(*f, chunk, len, depth);
    }
    return size_t(data - p);
  }

 private:
  static int64_t IntegerChunk(const uint8_t* p, size_t len) {
    if (len == 4) return int64_t(int32_t(spwire::GetU32(p)));
    if (len == 8) return int64_t(spwire::GetU64(p));
    SpDecodeError("integer of bad size");
  }
  static double AsDouble(int64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }

  void Value(const SpField& f, const uint8_t* p, size_t len, int depth) {
    switch (f.type) {
      case SpFieldType::Integer: {
        const int64_t iv = IntegerChunk(p, len);
        if (f.IsDecimal())
          m_sink.Decimal(f, double(iv) / double(f.multiplier));
        else
          m_sink.Integer(f, iv);
        break;
      }
      // A 4-byte chunk is sign-extended and read as bits, as other decoders do.
      case SpFieldType::Double: m_sink.Double(f, AsDouble(IntegerChunk(p, len))); break;
      case SpFieldType::Boolean: SpDecodeError("boolean in the data part");
      case SpFieldType::String: m_sink.String(f, std::string_view(reinterpret_cast<const char*>(p), len)); break;
      case SpFieldType::Struct:
        m_sink.BeginStruct(f);
        if (Struct(*f.st, p, len, depth + 1) != len) SpDecodeError("nested struct with leftover bytes");
        m_sink.EndStruct(f);
        break;
    }
  }

  // How many whole chunks tile the array body (a hint; the walk below checks them).
  static size_t CountChunks(const uint8_t* p, size_t len) {
    size_t n = 0;
    for (size_t at = 0; len - at >= 4; ++n) {
      const size_t step = 4 + size_t(spwire::GetU32(p + at));
      if (step > len - at) break;
      at += step;
    }
    return n;
  }

  void Array(const SpField& f, const uint8_t* p, size_t len, int depth) {
    switch (f.type) {
      case SpFieldType::Integer:
      case SpFieldType::Double: {
        if (len <= 1) {
          m_sink.BeginArray(f, 0);
          m_sink.EndArray(f);
          return;
        }
        const size_t w = p[0];
        // Width 4 is legal for doubles too: each element is sign-extended and read as bits.
        if ((w != 4 && w != 8) || (len - 1) % w != 0) SpDecodeError("bad array element width");
        const size_t n = (len - 1) / w;
        m_sink.BeginArray(f, n);
        const uint8_t* q = p + 1;
        if (f.type == SpFieldType::Double) {
          for (size_t i = 0; i < n; ++i, q += w) m_sink.Double(f, AsDouble(IntegerChunk(q, w)));
        } else if (f.IsDecimal()) {
          for (size_t i = 0; i < n; ++i, q += w) m_sink.Decimal(f, double(IntegerChunk(q, w)) / double(f.multiplier));
        } else if (w == 4) {
          for (size_t i = 0; i < n; ++i, q += 4) m_sink.Integer(f, int64_t(int32_t(spwire::GetU32(q))));
        } else {
          for (size_t i = 0; i < n; ++i, q += 8) m_sink.Integer(f, int64_t(spwire::GetU64(q)));
        }
        m_sink.EndArray(f);
        return;
      }
      case SpFieldType::Boolean:
        m_sink.BeginArray(f, len);
        for (size_t i = 0; i < len; ++i) m_sink.Boolean(f, p[i] != 0);
        m_sink.EndArray(f);
        return;
      case SpFieldType::String:
      case SpFieldType::Struct: {
        m_sink.BeginArray(f, CountChunks(p, len));
        size_t at = 0;
        while (at < len) {
          if (len - at < 4) SpDecodeError("array element length truncated");
          const size_t n = spwire::GetU32(p + at);
          if (len - at - 4 < n) SpDecodeError("array element truncated");
          const uint8_t* q = p + at + 4;
          if (f.type == SpFieldType::String) {
            m_sink.String(f, std::string_view(reinterpret_cast<const char*>(q), n));
          } else {
            m_sink.BeginStruct(f);
            if (Struct(*f.st, q, n, depth + 1) != n) SpDecodeError("array element with leftover bytes");
            m_sink.EndStruct(f);
          }
          at += 4 + n;
        }
        m_sink.EndArray(f);
        return;
      }
    }
  }

  Sink& m_sink;
};

// Decodes one struct from the front of `data` into `sink`; returns the bytes it used (bytes
// after it are ignored: padding from unpacking).
template <class Sink>
size_t SpDecodeInto(const SpType& type, std::string_view data, Sink& sink) {
  return SpVisitDecoder<Sink>(sink).Struct(type, reinterpret_cast<const uint8_t*>(data.data()), data.size(), 0);
}

}  // namespace engine
