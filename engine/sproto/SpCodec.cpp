#include "engine/sproto/SpCodec.h"

#include <cmath>
#include <cstring>

#include "engine/sproto/SpError.h"

namespace engine {

namespace {

constexpr int64_t kMaxInline = 0x7ffe;

const char* KindName(const SpObject& v) {
  switch (v.GetKind()) {
    case SpObject::Kind::Nil: return "nil";
    case SpObject::Kind::Boolean: return "boolean";
    case SpObject::Kind::Integer: return "integer";
    case SpObject::Kind::Double: return "number";
    case SpObject::Kind::String: return "string";
    case SpObject::Kind::Table: return "table";
    case SpObject::Kind::Array: return "array";
  }
  return "?";
}

[[noreturn]] void BadValue(const SpType& t, const SpField& f, int index, const char* want, const SpObject& v) {
  throw SpError(t.name + "." + f.name + "[" + std::to_string(index) + "] is not " + want + " (Is a " + KindName(v) +
                ")");
}

inline bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

inline void PutU16(char* p, uint32_t v) {
  p[0] = char(v & 0xff);
  p[1] = char((v >> 8) & 0xff);
}
inline void PutU32(char* p, uint32_t v) {
  p[0] = char(v & 0xff);
  p[1] = char((v >> 8) & 0xff);
  p[2] = char((v >> 16) & 0xff);
  p[3] = char((v >> 24) & 0xff);
}
inline void PutU64(char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = char((v >> (8 * i)) & 0xff);
}
inline uint32_t GetU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t GetU64(const uint8_t* p) { return uint64_t(GetU32(p)) | uint64_t(GetU32(p + 4)) << 32; }

class Encoder {
 public:
  explicit Encoder(std::string& out) : m_out(out) {}

  void Struct(const SpType& t, const SpObject& obj, int depth) {
    if (depth >= kSpMaxDepth) throw SpError("The table is too deep");
    if (!obj.IsNil() && !obj.IsTable()) throw SpError("Cannot encode a " + std::string(KindName(obj)) + " as " + t.name);
    const size_t nf = t.fields.size();
    // Present fields in tag order: their value and, for inline ones, the record.
    struct Slot {
      const SpField* field;
      const SpObject* value;
      uint32_t record;
    };
    Slot local[32];
    std::vector<Slot> heap;
    Slot* slots = local;
    if (nf > 32) {
      heap.resize(nf);
      slots = heap.data();
    }
    size_t present = 0, records = 0;
    int last = -1;
    size_t hint = 0;
    uint16_t recBuf[64];
    std::vector<uint16_t> recHeap;
    uint16_t* rec = recBuf;
    if (nf > 32) {
      recHeap.resize(2 * nf);
      rec = recHeap.data();
    }
    for (size_t i = 0; i < nf; ++i) {
      const SpField& f = t.fields[i];
      const SpObject* v = obj.Find(f.name, hint);
      if (!v || v->IsNil()) continue;
      uint32_t record = 0;
      if (!f.array) {
        if (f.type == SpFieldType::Integer) {
          int64_t iv = IntegerOf(t, f, 0, *v);
          if (iv >= 0 && iv <= kMaxInline) record = uint32_t((iv + 1) * 2);
        } else if (f.type == SpFieldType::Boolean) {
          if (!v->IsBoolean()) BadValue(t, f, 0, "a boolean", *v);
          record = v->AsBoolean() ? 4 : 2;
        }
      }
      int gap = f.tag - last - 1;
      if (gap > 0) rec[records++] = uint16_t(2 * gap - 1);
      rec[records++] = uint16_t(record);
      last = f.tag;
      slots[present++] = Slot{&f, v, record};
    }
    char* p = Grow(2 + 2 * records);
    PutU16(p, uint32_t(records));
    for (size_t i = 0; i < records; ++i) PutU16(p + 2 + 2 * i, rec[i]);
    for (size_t i = 0; i < present; ++i)
      if (slots[i].record == 0) Data(t, *slots[i].field, *slots[i].value, depth);
  }

 private:
  char* Grow(size_t n) {
    size_t old = m_out.size();
    m_out.resize(old + n);
    return m_out.data() + old;
  }

  static int64_t IntegerOf(const SpType& t, const SpField& f, int index, const SpObject& v) {
    if (f.IsDecimal()) {
      if (!v.IsInteger() && !v.IsDouble()) BadValue(t, f, index, "a number", v);
      return int64_t(std::llround(v.AsDouble() * double(f.multiplier)));
    }
    if (v.IsInteger()) return v.AsInteger();
    if (v.IsDouble()) {
      double d = v.AsDouble();
      // Integral floats (3.0) are integers; anything else is refused.
      if (std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) return int64_t(d);
    }
    BadValue(t, f, index, "an integer", v);
  }

  static double DoubleOf(const SpType& t, const SpField& f, int index, const SpObject& v) {
    if (!v.IsInteger() && !v.IsDouble()) BadValue(t, f, index, "a number", v);
    return v.AsDouble();
  }

  void PutInteger(int64_t v) {
    if (FitsInt32(v)) {
      char* p = Grow(8);
      PutU32(p, 4);
      PutU32(p + 4, uint32_t(int32_t(v)));
    } else {
      char* p = Grow(12);
      PutU32(p, 8);
      PutU64(p + 4, uint64_t(v));
    }
  }

  void PutBytes(const std::string& s) {
    char* p = Grow(4 + s.size());
    PutU32(p, uint32_t(s.size()));
    if (!s.empty()) std::memcpy(p + 4, s.data(), s.size());
  }

  // Writes a u32 length placeholder; returns where it is.
  size_t OpenChunk() {
    Grow(4);
    return m_out.size() - 4;
  }
  void CloseChunk(size_t at) { PutU32(m_out.data() + at, uint32_t(m_out.size() - at - 4)); }

  void Data(const SpType& t, const SpField& f, const SpObject& v, int depth) {
    if (f.array) {
      Array(t, f, v, depth);
      return;
    }
    switch (f.type) {
      case SpFieldType::Integer: PutInteger(IntegerOf(t, f, 0, v)); break;
      case SpFieldType::Double: {
        double d = DoubleOf(t, f, 0, v);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        char* p = Grow(12);
        PutU32(p, 8);
        PutU64(p + 4, bits);
        break;
      }
      case SpFieldType::String:
        if (!v.IsString()) BadValue(t, f, 0, "a string", v);
        PutBytes(v.AsString());
        break;
      case SpFieldType::Struct: {
        if (!v.IsTable()) BadValue(t, f, 0, "a table", v);
        size_t at = OpenChunk();
        Struct(*f.st, v, depth + 1);
        CloseChunk(at);
        break;
      }
      case SpFieldType::Boolean: break;  // always inline
    }
  }

  void Array(const SpType& t, const SpField& f, const SpObject& v, int depth) {
    if (!v.IsArray())
      throw SpError(t.name + "." + f.name + "(1) should be an array (Is a " + std::string(KindName(v)) + ")");
    if (depth + 1 >= kSpMaxDepth) throw SpError("The table is too deep");
    const auto& el = v.Elements();
    size_t at = OpenChunk();
    if (el.empty()) {
      CloseChunk(at);
      return;
    }
    const int n = int(el.size());
    switch (f.type) {
      case SpFieldType::Integer: {
        bool wide = false;
        for (int i = 0; i < n; ++i) {
          if (el[i].IsNil()) BadValue(t, f, i + 1, "an integer", el[i]);
          if (!FitsInt32(IntegerOf(t, f, i + 1, el[i]))) wide = true;
        }
        const size_t w = wide ? 8 : 4;
        char* p = Grow(1 + w * el.size());
        *p++ = char(w);
        for (int i = 0; i < n; ++i, p += w) {
          int64_t iv = IntegerOf(t, f, i + 1, el[i]);
          if (wide)
            PutU64(p, uint64_t(iv));
          else
            PutU32(p, uint32_t(int32_t(iv)));
        }
        break;
      }
      case SpFieldType::Double: {
        char* p = Grow(1 + 8 * el.size());
        *p++ = 8;
        for (int i = 0; i < n; ++i, p += 8) {
          double d = DoubleOf(t, f, i + 1, el[i]);
          uint64_t bits;
          std::memcpy(&bits, &d, 8);
          PutU64(p, bits);
        }
        break;
      }
      case SpFieldType::Boolean: {
        char* p = Grow(el.size());
        for (int i = 0; i < n; ++i) {
          if (!el[i].IsBoolean()) BadValue(t, f, i + 1, "a boolean", el[i]);
          p[i] = el[i].AsBoolean() ? 1 : 0;
        }
        break;
      }
      case SpFieldType::String:
        for (int i = 0; i < n; ++i) {
          if (!el[i].IsString()) BadValue(t, f, i + 1, "a string", el[i]);
          PutBytes(el[i].AsString());
        }
        break;
      case SpFieldType::Struct:
        for (int i = 0; i < n; ++i) {
          if (!el[i].IsTable()) BadValue(t, f, i + 1, "a table", el[i]);
          size_t sub = OpenChunk();
          Struct(*f.st, el[i], depth + 2);
          CloseChunk(sub);
        }
        break;
    }
    CloseChunk(at);
  }

  std::string& m_out;
};

[[noreturn]] void DecodeError(const char* why) { throw SpError(std::string("decode error: ") + why); }

class Decoder {
 public:
  size_t Struct(const SpType& t, const uint8_t* p, size_t n, SpObject& out, int depth) {
    if (depth >= kSpMaxDepth) throw SpError("The table is too deep");
    if (n < 2) DecodeError("short header");
    const uint32_t count = GetU16(p);
    if (n < 2 + 2 * size_t(count)) DecodeError("field records missing");
    const uint8_t* rec = p + 2;
    const uint8_t* data = rec + 2 * count;
    const uint8_t* end = p + n;
    auto& members = out.MakeTable();
    members.reserve(count);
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
        if (size_t(end - data) < 4) DecodeError("chunk length truncated");
        len = GetU32(data);
        if (size_t(end - data) - 4 < len) DecodeError("chunk truncated");
        chunk = data + 4;
        data += 4 + len;
      }
      const SpField* f = t.FieldByTag(tag);
      if (!f) continue;  // a newer peer's field: skipped
      if (r != 0) {
        if (f->array) DecodeError("inline value on an array");
        int64_t iv = int64_t(r / 2) - 1;
        if (f->type == SpFieldType::Integer)
          members.emplace_back(f->name, f->IsDecimal() ? SpObject(double(iv) / double(f->multiplier)) : SpObject(iv));
        else if (f->type == SpFieldType::Boolean)
          members.emplace_back(f->name, SpObject(iv != 0));
        else
          DecodeError("inline value on a field that needs data");
        continue;
      }
      SpObject& v = members.emplace_back(f->name).value;
      if (f->array)
        Array(*f, chunk, len, v, depth);
      else
        Value(*f, chunk, len, v, depth);
    }
    return size_t(data - p);
  }

 private:
  static int64_t IntegerChunk(const uint8_t* p, size_t len) {
    if (len == 4) return int64_t(int32_t(GetU32(p)));
    if (len == 8) return int64_t(GetU64(p));
    DecodeError("integer of bad size");
  }

  void Value(const SpField& f, const uint8_t* p, size_t len, SpObject& v, int depth) {
    switch (f.type) {
      case SpFieldType::Integer: {
        int64_t iv = IntegerChunk(p, len);
        v = f.IsDecimal() ? SpObject(double(iv) / double(f.multiplier)) : SpObject(iv);
        break;
      }
      case SpFieldType::Double: {
        // A 4-byte chunk is sign-extended and read as bits, as other decoders do.
        uint64_t bits = uint64_t(IntegerChunk(p, len));
        double d;
        std::memcpy(&d, &bits, 8);
        v = SpObject(d);
        break;
      }
      case SpFieldType::Boolean: DecodeError("boolean in the data part");
      case SpFieldType::String: v = SpObject(reinterpret_cast<const char*>(p), len); break;
      case SpFieldType::Struct:
        if (Struct(*f.st, p, len, v, depth + 1) != len) DecodeError("nested struct with leftover bytes");
        break;
    }
  }

  void Array(const SpField& f, const uint8_t* p, size_t len, SpObject& v, int depth) {
    if (depth + 1 >= kSpMaxDepth) throw SpError("The table is too deep");
    auto& el = v.MakeArray();
    switch (f.type) {
      case SpFieldType::Integer:
      case SpFieldType::Double: {
        if (len <= 1) return;
        const size_t w = p[0];
        if ((w != 4 && w != 8) || (len - 1) % w != 0) DecodeError("bad array element width");
        if (f.type == SpFieldType::Double && w != 8) DecodeError("bad double array width");
        const size_t n = (len - 1) / w;
        el.reserve(n);
        for (size_t i = 0; i < n; ++i) {
          int64_t iv = IntegerChunk(p + 1 + i * w, w);
          if (f.type == SpFieldType::Double) {
            double d;
            std::memcpy(&d, &iv, 8);
            el.emplace_back(d);
          } else if (f.IsDecimal()) {
            el.emplace_back(double(iv) / double(f.multiplier));
          } else {
            el.emplace_back(iv);
          }
        }
        break;
      }
      case SpFieldType::Boolean:
        el.reserve(len);
        for (size_t i = 0; i < len; ++i) el.emplace_back(p[i] != 0);
        break;
      case SpFieldType::String:
      case SpFieldType::Struct: {
        size_t at = 0;
        while (at < len) {
          if (len - at < 4) DecodeError("array element length truncated");
          size_t n = GetU32(p + at);
          if (len - at - 4 < n) DecodeError("array element truncated");
          const uint8_t* q = p + at + 4;
          if (f.type == SpFieldType::String) {
            el.emplace_back(reinterpret_cast<const char*>(q), n);
          } else {
            el.emplace_back();
            if (Struct(*f.st, q, n, el.back(), depth + 2) != n) DecodeError("array element with leftover bytes");
          }
          at += 4 + n;
        }
        break;
      }
    }
  }
};

SpObject DefaultOf(const SpField& f) {
  switch (f.type) {
    case SpFieldType::Integer: return f.IsDecimal() ? SpObject(0.0) : SpObject(int64_t(0));
    case SpFieldType::Double: return SpObject(0.0);
    case SpFieldType::Boolean: return SpObject(false);
    case SpFieldType::String: return SpObject("");
    case SpFieldType::Struct: {
      SpObject t = SpObject::NewTable();
      t["__type"] = f.st->name;
      return t;
    }
  }
  return {};
}

}  // namespace

const SpField* SpType::FieldByTagSparse(int tag) const {
  size_t lo = 0, hi = fields.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (fields[mid].tag < tag)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < fields.size() && fields[lo].tag == tag ? &fields[lo] : nullptr;
}

const SpField* SpType::FieldByName(std::string_view name) const {
  for (const auto& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

void SpEncode(const SpType& type, const SpObject& obj, std::string& out) {
  size_t start = out.size();
  try {
    Encoder(out).Struct(type, obj, 0);
  } catch (...) {
    out.resize(start);  // nothing half-written stays behind
    throw;
  }
}

std::string SpEncode(const SpType& type, const SpObject& obj) {
  std::string out;
  SpEncode(type, obj, out);
  return out;
}

size_t SpDecode(const SpType& type, std::string_view data, SpObject& out) {
  return Decoder().Struct(type, reinterpret_cast<const uint8_t*>(data.data()), data.size(), out, 0);
}

SpObject SpDefault(const SpType& type) {
  SpObject t = SpObject::NewTable();
  for (const auto& f : type.fields) {
    if (f.array) {
      SpObject a = SpObject::NewTable();
      a["__array"] = f.type == SpFieldType::Struct ? SpObject(f.st->name) : DefaultOf(f);
      t[f.name] = std::move(a);
    } else {
      t[f.name] = DefaultOf(f);
    }
  }
  return t;
}

}  // namespace engine
