#pragma once
// A table of typed rows read from the configuration package, keyed by each row's GetKey().
// The table always exists; when its document is missing or broken it is empty (or partly filled)
// and the reason is in the error log.
#include <memory>
#include <string>

#include "game/content/ConfigItem.h"
#include "game/content/ObjectParser.h"
#include "game/content/OrderedDict.h"
#include "game/content/XMLUtil.h"
#include "game/shell/GameLogger.h"
#include "game/shell/StringFormat.h"

template <class T>
class ConfigFile {
  static_assert(std::is_base_of_v<ConfigItem, T>, "rows derive from ConfigItem");

 public:
  using Items = OrderedDict<std::shared_ptr<T>>;

  // Reads the table `filePath` of the configuration package.
  explicit ConfigFile(const std::string& filePath) {
    auto doc = XMLUtil::GetEssentialXmlCfg(filePath);
    if (!doc) {
      GameLogger::LogError("Read Cfg Error, null == doc, path: " + filePath);
      return;
    }
    if (!InitFile(*doc)) GameLogger::LogError("Init Config File Error filePath = " + filePath);
  }
  // An empty table, to be filled with InitFile (tests, tools).
  ConfigFile() = default;

  // Null when no row has that key.
  std::shared_ptr<T> GetItem(const std::string& key) const { return m_items.Get(key); }
  const Items& GetAllItems() const { return m_items; }

  // Fills the table from `doc`; true when it had rows and every row parsed.
  bool InitFile(const engine::XmlDocument& doc) {
    std::string errors;
    const std::vector<engine::XmlElement> elements = doc.ElementsByName("item");
    const std::size_t count = elements.size();
    m_items.Reserve(m_items.Count() + count);
    // Every row is a new T; they share one allocation (rows live as long as any of them is held).
    auto block = std::make_shared<std::vector<T>>(count);
    for (std::size_t i = 0; i < count; ++i) {
      const auto& element = elements[i];
      std::shared_ptr<T> row(block, &(*block)[i]);
      if (!row->Parse(element)) errors += ObjectParser::lastError;
      std::string key = row->GetKey();
      if (!m_items.Add(key, std::move(row))) GameLogger::LogError(Format("cfg has contains the same key,key:{0}", key));
    }
    if (errors.empty() && count > 0) return true;
    if (errors.empty()) {
      const std::string& base = doc.baseUri;
      GameLogger::LogError("Cannot find Elements item, file name = " + base.substr(base.find_last_of('/') + 1));
      return false;
    }
    GameLogger::LogError("InitFile error " + errors);
    return false;
  }

 private:
  Items m_items;
};
