#pragma once
// The base of every table row.  A row class lists its public fields once in a ConfigClass
// (name, type, where it lives), which is how ObjectParser finds the field an attribute names.
//
//   class LevelCfgItem : public ConfigItem {
//    public:
//     std::string id; int num = 0;
//     std::string GetKey() const override { return id; }
//     const ConfigClass& GetClass() const override {
//       static const ConfigClass c = ConfigClass::Of<LevelCfgItem>("LevelCfgItem")
//           .Field("id", &LevelCfgItem::id).Field("num", &LevelCfgItem::num);
//       return c;
//     }
//   };
#include <cstdint>
#include <string>
#include <type_traits>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/xml/Xml.h"

class ConfigItem;

// One member of an enumeration field: its name and value.
struct ConfigEnumMember {
  std::string name;
  std::int64_t value;
};

// Turns attribute text into the value at `field`; false (with `message`) when malformed.
using ConfigConverter = bool (*)(std::string_view text, void* field, std::string& message);

struct ConfigField {
  std::string name;
  std::type_index type = typeid(void);
  void* (*address)(ConfigItem& row, std::ptrdiff_t offset) = nullptr;
  std::ptrdiff_t offset = 0;
  // Enumerations: their members and how to store a value into the field.
  bool isEnum = false;
  std::vector<ConfigEnumMember> enumMembers;
  void (*setEnum)(void* field, std::int64_t value) = nullptr;
  // The converter of `type`, looked up once on first use (tables are read on the main thread).
  mutable ConfigConverter converter = nullptr;
  mutable bool converterResolved = false;
  void* Address(ConfigItem& row) const { return address(row, offset); }
};

// Names an enumeration's members for table parsing: ConfigEnum<AudioType>({{"Sound", 0}, ...}).
template <class E>
struct ConfigEnum {
  std::vector<ConfigEnumMember> members;
};

class ConfigClass {
 public:
  template <class T>
  static ConfigClass Of(std::string name) {
    ConfigClass c;
    c.m_name = std::move(name);
    c.m_type = typeid(T);
    return c;
  }
  // A plain field (numbers, strings, or any other type, which parsing leaves unchanged).
  template <class T, class F>
  ConfigClass& Field(std::string name, F T::*member) {
    ConfigField f;
    f.name = std::move(name);
    f.type = typeid(F);
    f.offset = OffsetOf(member);
    f.address = &AddressOf<T>;
    m_fields.push_back(std::move(f));
    return *this;
  }
  // An enumeration field with its members.
  template <class T, class E>
  ConfigClass& Field(std::string name, E T::*member, ConfigEnum<E> e) {
    static_assert(std::is_enum_v<E>);
    Field(std::move(name), member);
    m_fields.back().isEnum = true;
    m_fields.back().enumMembers = std::move(e.members);
    m_fields.back().setEnum = [](void* p, std::int64_t v) { *static_cast<E*>(p) = static_cast<E>(v); };
    return *this;
  }

  const std::string& name() const { return m_name; }
  std::type_index type() const { return m_type; }
  const std::vector<ConfigField>& fields() const { return m_fields; }
  const ConfigField* FindField(std::string_view fieldName) const {
    if (fieldName.empty()) return nullptr;
    for (const auto& f : m_fields)  // length and first letter first: most names differ there
      if (f.name.size() == fieldName.size() && f.name[0] == fieldName[0] && f.name == fieldName) return &f;
    return nullptr;
  }

 private:
  template <class T, class F>
  static std::ptrdiff_t OffsetOf(F T::*member) {
    // The member's position within a T, measured on a real row (rows are default-constructible).
    const T probe{};
    return reinterpret_cast<const unsigned char*>(&(probe.*member)) - reinterpret_cast<const unsigned char*>(&probe);
  }
  template <class T>
  static void* AddressOf(ConfigItem& row, std::ptrdiff_t offset) {
    return reinterpret_cast<unsigned char*>(static_cast<T*>(&row)) + offset;
  }
  std::string m_name;
  std::type_index m_type = typeid(void);
  std::vector<ConfigField> m_fields;
};

class ConfigItem {
 public:
  static constexpr const char* KeySpan = "_";

  virtual ~ConfigItem() = default;
  // The row key.
  virtual std::string GetKey() const = 0;
  // After the fields are set (also after a failed parse); derived fields are computed here.
  virtual void OnItemParsed() {}
  // Fills the row from one "item" element; true when every attribute converted.
  virtual bool Parse(const engine::XmlElement& node);
  // The row's own class: its public fields by name.
  virtual const ConfigClass& GetClass() const = 0;
};
