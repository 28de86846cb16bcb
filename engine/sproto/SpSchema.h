#pragma once
// A compiled sproto schema: user types with their fields, and protocols.  Built from schema text
// (Parse) or from the compiled binary form other sproto implementations exchange (FromBundle);
// ToBundle writes that binary form byte for byte as the reference parser does.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct SpType;

// The wire family of a field.  The numbers are the `buildin` codes of the compiled form.
enum class SpFieldType : int8_t { Integer = 0, Boolean = 1, String = 2, Double = 3, Struct = 4 };

struct SpField {
  std::string name;
  int tag = 0;
  SpFieldType type = SpFieldType::Integer;
  bool array = false;
  bool binary = false;   // string subtype; identical on the wire
  int decimal = 0;       // integer(N): the exponent N; 0 for plain integers
  int64_t multiplier = 0;  // 10^N for decimals, 0 for plain integers
  const SpType* st = nullptr;  // element struct for Struct fields
  int key = -1;          // main-index / map arrays: tag of the key field in the element type
  bool map = false;      // `*T()`: two-field map
  bool IsDecimal() const { return multiplier != 0; }
};

struct SpType {
  std::string name;  // full name, "Outer.Inner"
  int index = 0;     // position in the schema's name-sorted type list
  std::vector<SpField> fields;  // ascending tag
  // tag -> index into fields (-1 when absent), for tags 0..maxTag; empty when tags are sparse.
  std::vector<int16_t> byTag;
  const SpField* FieldByTag(int tag) const {
    if (!byTag.empty()) {
      if (tag < 0 || size_t(tag) >= byTag.size()) return nullptr;
      int16_t i = byTag[size_t(tag)];
      return i < 0 ? nullptr : &fields[size_t(i)];
    }
    return FieldByTagSparse(tag);
  }
  const SpField* FieldByTagSparse(int tag) const;
  const SpField* FieldByName(std::string_view name) const;
};

struct SpProtocol {
  std::string name;
  int tag = 0;
  const SpType* request = nullptr;
  const SpType* response = nullptr;
  bool confirm = false;  // `response nil`: a reply is expected, with no body
  // Whether the caller should expect a reply at all.
  bool HasResponse() const { return response != nullptr || confirm; }
};

class SpSchema {
 public:
  // Parses schema text; throws SpSchemaError naming the problem and its line.
  static std::shared_ptr<SpSchema> Parse(std::string_view text, std::string_view file = "=text");
  // Loads the compiled form; nullptr when the bundle is malformed.
  static std::shared_ptr<SpSchema> FromBundle(std::string_view bundle);
  std::string ToBundle() const;

  const SpType* GetType(std::string_view fullName) const;
  const SpProtocol* GetProtocol(std::string_view name) const;
  const SpProtocol* GetProtocol(int tag) const;

  const std::vector<std::unique_ptr<SpType>>& Types() const { return m_types; }
  const std::vector<SpProtocol>& Protocols() const { return m_protocols; }

  // Human-readable listing (debugging aid).
  std::string Dump() const;

  SpSchema() = default;
  SpSchema(const SpSchema&) = delete;
  SpSchema& operator=(const SpSchema&) = delete;

 private:
  friend class SpSchemaBuilder;
  std::vector<std::unique_ptr<SpType>> m_types;  // sorted by full name (byte order)
  std::vector<SpProtocol> m_protocols;           // sorted by tag
};

}  // namespace engine
