/*
 * Turns a value tree into struct bytes and back, driven by the field list of an SpType, and builds
 * the default table of a type. For encoding, Struct writes a header of 16-bit records and then one
 * data chunk for each field whose record is 0; Data and Array call back into Struct for nested
 * structs, counting the depth on the way down. Decoding leaves the walk over the bytes to
 * SpDecodeInto, which reports to a TreeSink that keeps a stack of open tables and arrays. The
 * encoder and the tag search rely on fields being sorted by tag, as SpSchema::Parse leaves them.
 */
#include "engine/sproto/SpCodec.h"

#include <cmath>
#include <cstring>

#include "engine/sproto/SpError.h"
#include "engine/sproto/SpVisit.h"
#include "engine/sproto/SpWire.h"

namespace engine {

namespace {

using namespace spwire;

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

// Index 0 stands for a plain field and array elements count from 1, so a string in the third slot
// of an integer array reads "T.f[3] is not an integer (Is a string)". Being noreturn lets
// IntegerOf end on this call without a return value.
[[noreturn]] void BadValue(const SpType& t, const SpField& f, int index, const char* want, const SpObject& v) {
  throw SpError(t.name + "." + f.name + "[" + std::to_string(index) + "] is not " + want + " (Is a " + KindName(v) +
                ")");
}

class Encoder {
 public:
  explicit Encoder(spwire::Writer& out) : m_out(out) {}

  // Gathers the records of all present fields before writing, because the record count and the
  // records precede the data. A nil object has no members to find and yields just a count of 0.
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
    // A field adds at most one skip record and its own record, hence 64 entries for up to 32
    // fields and 2 * nf on the heap beyond that.
    uint16_t recBuf[64];
    std::vector<uint16_t> recHeap;
    uint16_t* rec = recBuf;
    if (nf > 32) {
      recHeap.resize(2 * nf);
      rec = recHeap.data();
    }
    for (size_t i = 0; i < nf; ++i) {
      const SpField& f = t.fields[i];
      // The hint moves past each match, so members stored in field order hit on the first
      // comparison. An absent or nil member writes no record and leaves last alone, which widens
      // the next gap.
      const SpObject* v = obj.Find(f.name, hint);
      if (!v || v->IsNil()) continue;
      uint32_t record = 0;
      if (!f.array) {
        if (f.type == SpFieldType::Integer) {
          int64_t iv = IntegerOf(t, f, 0, *v);
          // Inline values are stored as (value + 1) * 2, so 5 becomes 12 and 0 becomes 2. That
          // keeps record 0 free to mean "the value follows as a data chunk", which is where
          // negative and larger integers go.
          if (iv >= 0 && iv <= kMaxInline) record = uint32_t((iv + 1) * 2);
        } else if (f.type == SpFieldType::Boolean) {
          if (!v->IsBoolean()) BadValue(t, f, 0, "a boolean", *v);
          record = v->AsBoolean() ? 4 : 2;
        }
      }
      int gap = f.tag - last - 1;
      // An odd record skips unused tags: after tag 1, a field with tag 5 has gap 3 and is preceded
      // by 2 * 3 - 1 = 5. Starting last at -1 means tag 0 needs no skip.
      if (gap > 0) rec[records++] = uint16_t(2 * gap - 1);
      rec[records++] = uint16_t(record);
      last = f.tag;
      slots[present++] = Slot{&f, v, record};
    }
    // The header is filled in completely before the first Data call, which grows the same output
    // and may leave p dangling.
    char* p = Grow(2 + 2 * records);
    PutU16(p, uint32_t(records));
    for (size_t i = 0; i < records; ++i) PutU16(p + 2 + 2 * i, rec[i]);
    // The chunks carry no tag, so they must follow in the same order as the zero records in the
    // header.
    for (size_t i = 0; i < present; ++i)
      if (slots[i].record == 0) Data(t, *slots[i].field, *slots[i].value, depth);
  }

 private:
  char* Grow(size_t n) { return spwire::Grow(m_out, n); }

  static int64_t IntegerOf(const SpType& t, const SpField& f, int index, const SpObject& v) {
    if (f.IsDecimal()) {
      if (!v.IsInteger() && !v.IsDouble()) BadValue(t, f, index, "a number", v);
      // Decimals travel as scaled integers: with multiplier 100, 12.34 becomes 1234. Rounding
      // instead of truncating absorbs a product that lands just below the whole number.
      return int64_t(std::llround(v.AsDouble() * double(f.multiplier)));
    }
    if (v.IsInteger()) return v.AsInteger();
    if (v.IsDouble()) {
      // The upper bound is exclusive because 2^63 itself does not fit int64_t, while -2^63 does.
      // NaN fails the floor comparison and infinities fail the range.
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

  void PutInteger(int64_t v) { PutIntegerChunk(m_out, v); }
  void PutBytes(const std::string& s) { PutBytesChunk(m_out, s.data(), s.size()); }
  size_t OpenChunk() { return spwire::OpenChunk(m_out); }
  void CloseChunk(size_t at) { spwire::CloseChunk(m_out, at); }

  // Handles just the fields whose record is 0. An integer is converted a second time here, since
  // the slot keeps the source object and not the converted number.
  void Data(const SpType& t, const SpField& f, const SpObject& v, int depth) {
    if (f.array) {
      Array(t, f, v, depth);
      return;
    }
    switch (f.type) {
      case SpFieldType::Integer: PutInteger(IntegerOf(t, f, 0, v)); break;
      case SpFieldType::Double: {
        PutDoubleChunk(m_out, DoubleOf(t, f, 0, v));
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
    const auto& el = v.Elements();
    size_t at = OpenChunk();
    // An empty array is an empty chunk, without the leading width byte that number arrays
    // otherwise have.
    if (el.empty()) {
      CloseChunk(at);
      return;
    }
    const int n = int(el.size());
    switch (f.type) {
      case SpFieldType::Integer: {
        // The first pass checks the elements and picks one width for the whole array: 1 and 2 take
        // 4 bytes each, but adding 3000000000 moves all three to 8. The width must be known before
        // Grow reserves 1 + w * n bytes.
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
        // Booleans take one byte per element and no width byte.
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
          Struct(*f.st, el[i], depth + 1);
          CloseChunk(sub);
        }
        break;
    }
    CloseChunk(at);
  }

  spwire::Writer& m_out;
};

// Builds the value tree from the decoder's visits.
class TreeSink {
 public:
  explicit TreeSink(SpObject& root) { m_stack[0] = {&root.Members(), nullptr}; }
  void Integer(const SpField& f, int64_t v) { Emit(f, v); }
  void Decimal(const SpField& f, double v) { Emit(f, v); }
  void Double(const SpField& f, double v) { Emit(f, v); }
  void Boolean(const SpField& f, bool v) { Emit(f, v); }
  void String(const SpField& f, std::string_view v) { Emit(f, v); }
  void BeginStruct(const SpField& f) {
    // Emit appends a nil value and MakeTable then converts it in place, so the parent already owns
    // the child whose member list goes on the stack.
    SpObject& s = Emit(f);
    auto& members = s.MakeTable();
    members.reserve(f.st->fields.size());
    m_stack[++m_top] = {&members, nullptr};
  }
  void EndStruct(const SpField&) { --m_top; }
  void BeginArray(const SpField& f, size_t count) {
    SpObject& a = Emit(f);
    auto& elements = a.MakeArray();
    elements.reserve(count);
    m_stack[++m_top] = {nullptr, &elements};
  }
  void EndArray(const SpField&) { --m_top; }

 private:
  // The open table or array: the next value becomes a member or an element of it.  Nothing
  // else is appended to a parent while a child is open, so the pointers hold.
  struct Open {
    SpObject::Table* table;
    SpObject::Array* array;
  };
  template <class... V>
  SpObject& Emit(const SpField& f, V&&... v) {
    // Inside an array the field name is dropped; inside a table it becomes the key. Without a
    // value argument the new object is nil, ready for BeginStruct or BeginArray to fill.
    const Open& top = m_stack[m_top];
    if (top.array) return top.array->emplace_back(std::forward<V>(v)...);
    return top.table->emplace_back(f.name, std::in_place, std::forward<V>(v)...).value;
  }
  // Every nesting level opens at most a struct and an array.
  Open m_stack[2 * kSpMaxDepth + 2];
  // Position of the innermost open container; each Begin call needs its matching End call to
  // return to the parent.
  int m_top = 0;
};

// A struct default holds just the type name and does not descend into the fields, so a type that
// refers to itself still terminates.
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

// Lower-bound search, valid only while fields are sorted by tag. With tags 1, 5, 9 a search for 6
// stops at 9, and the final comparison turns that into null.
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
  spwire::Writer w(out);
  try {
    Encoder(w).Struct(type, obj, 0);
  } catch (...) {
    w.Truncate(start);  // nothing half-written stays behind
    throw;
  }
}

std::string SpEncode(const SpType& type, const SpObject& obj) {
  std::string out;
  SpEncode(type, obj, out);
  return out;
}

size_t SpDecode(const SpType& type, std::string_view data, SpObject& out) {
  // Has to come before the sink is built, because TreeSink keeps a pointer to this member list.
  out.MakeTable().reserve(type.fields.size());
  TreeSink sink(out);
  return SpDecodeInto(type, data, sink);
}

SpObject SpDefault(const SpType& type) {
  SpObject t = SpObject::NewTable();
  for (const auto& f : type.fields) {
    if (f.array) {
      SpObject a = SpObject::NewTable();
      // Struct elements are described by the bare type name, not by the { __type = name } table
      // that a plain struct field gets.
      a["__array"] = f.type == SpFieldType::Struct ? SpObject(f.st->name) : DefaultOf(f);
      t[f.name] = std::move(a);
    } else {
      t[f.name] = DefaultOf(f);
    }
  }
  return t;
}

}  // namespace engine
