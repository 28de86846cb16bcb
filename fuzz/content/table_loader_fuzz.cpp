// Fuzzes the configuration table loader: any bytes as a table document, read into rows of every
// field kind, and through the forward reader the localisation table uses.  Nothing may crash,
// leak or hit undefined behaviour; malformed input just yields fewer rows.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/xml/Xml.h"
#include "game/content/ConfigFile.h"

namespace {

enum class Kind { A = 0, B = 3, C = -2 };

class FuzzRow : public ConfigItem {
 public:
  std::string key;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  int i32 = 0;
  unsigned u32 = 0;
  std::int16_t i16 = 0;
  std::uint16_t u16 = 0;
  std::int8_t i8 = 0;
  std::uint8_t u8 = 0;
  float f = 0;
  double d = 0;
  Kind kind = Kind::A;
  bool flag = false;
  std::string GetKey() const override { return key + ConfigItem::KeySpan + std::to_string(i32); }
  const ConfigClass& GetClass() const override {
    static const ConfigClass c = ConfigClass::Of<FuzzRow>("FuzzRow")
                                     .Field("key", &FuzzRow::key)
                                     .Field("i64", &FuzzRow::i64)
                                     .Field("u64", &FuzzRow::u64)
                                     .Field("i32", &FuzzRow::i32)
                                     .Field("u32", &FuzzRow::u32)
                                     .Field("i16", &FuzzRow::i16)
                                     .Field("u16", &FuzzRow::u16)
                                     .Field("i8", &FuzzRow::i8)
                                     .Field("u8", &FuzzRow::u8)
                                     .Field("f", &FuzzRow::f)
                                     .Field("d", &FuzzRow::d)
                                     .Field("kind", &FuzzRow::kind, ConfigEnum<Kind>{{{"A", 0}, {"B", 3}, {"C", -2}}})
                                     .Field("flag", &FuzzRow::flag);
    return c;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (engine::Log::SetConsole(false), true);
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto doc = engine::XmlDocument::Parse(text)) {
    ConfigFile<FuzzRow> table;
    table.InitFile(*doc);
    for (const auto& [k, row] : table.GetAllItems())
      if (table.GetItem(k) != row) __builtin_trap();  // every stored key finds its own row
  }
  if (auto reader = engine::XmlReader::Create(text)) {
    int depth = 0;
    while (reader->Read()) {
      if (reader->nodeType() == engine::XmlNodeType::Element && reader->name() == "item") {
        auto key = reader->GetAttribute("key");
        if (key) depth += int(key->size());
      }
    }
    (void)depth;
  }
  return 0;
}
