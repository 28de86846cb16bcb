#pragma once
// Converts the attributes of an "item" element into the fields of a row, by field name.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/xml/Xml.h"
#include "game/content/ConfigItem.h"

class ObjectParser {
 public:
  enum class Result { OK = 0, FieldNotExist = 1, InvalidEnum = 2, FormatError = 3 };

  // Turns attribute text into a value stored at `field`; false (with `message`) when malformed.
  using Converter = ConfigConverter;

  // The message of the most recent conversion failure (never cleared).
  static inline std::string lastError;

  // Applies every attribute of `node` that names a field of `type` to `obj`.  Stops at the first
  // malformed value (FormatError); unknown attributes and unknown enumeration values are skipped.
  static Result Parse(const engine::XmlElement& node, ConfigItem& obj, const ConfigClass& type);

  // The converters by field type, built once.
  static const std::unordered_map<std::type_index, Converter>& _predefinedConverters();

  // `value` converted as a T; nullopt for a null value or malformed text (lastError then says why).
  template <class T>
  static std::optional<T> GetConvert(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    auto& table = _predefinedConverters();
    auto it = table.find(typeid(T));
    if (it == table.end()) return std::nullopt;
    T out{};
    std::string message;
    if (!it->second(*value, &out, message)) {
      lastError = message;
      return std::nullopt;
    }
    return out;
  }
  // Element `index` of `objArr` converted as a T, or T's default when `index` is past the end.
  template <class T>
  static std::optional<T> GetConvert(int index, const std::vector<std::optional<std::string>>& objArr) {
    if (index >= 0 && std::size_t(index) < objArr.size()) return GetConvert<T>(objArr.at(std::size_t(index)));
    return T{};
  }

  // The message text of a failed field ("format error for field ...").
  static std::string FormatErrorText(std::string_view field, std::string_view value, std::string_view message);
};
