/*
 * Makes catalogue rows reachable by id, through the config file's own keys, and by uri, through a
 * map that shares the same row objects. Before Init has run neither lookup finds a row: the id
 * lookup logs an error, the uri lookup stays silent.
 */
#include "game/content/ResourceManager.h"

ResourceManager& ResourceManager::instance() {
  if (!s_instance) s_instance = new ResourceManager();
  return *s_instance;
}

void ResourceManager::ResetForTests() {
  delete s_instance;
  s_instance = nullptr;
}

void ResourceManager::Init() {
  m_resourceConfigFile = std::make_unique<ConfigFile<ResourceConfigItem>>("resources");
  m_urlDic.clear();
  for (const auto& [key, row] : m_resourceConfigFile->GetAllItems()) {
    // The skipped row can still be found by its id, so Id2Uri followed by Uri2Id may return the id
    // of the earlier row with that path.
    if (m_urlDic.count(row->editorPath)) {
      GameLogger::Log("name not be same, " + row->editorPath);
      continue;
    }
    m_urlDic.emplace(row->editorPath, row);
  }
}

std::shared_ptr<ResourceConfigItem> ResourceManager::GetResourceItem(int resID) const {
  std::shared_ptr<ResourceConfigItem> row;
  if (m_resourceConfigFile) row = m_resourceConfigFile->GetItem(std::to_string(resID));
  if (!row) GameLogger::LogError("getResourceItem error, not contain id: " + std::to_string(resID));
  return row;
}

std::shared_ptr<ResourceConfigItem> ResourceManager::GetResourceItem(const std::string& uri) const {
  auto it = m_urlDic.find(uri);
  return it == m_urlDic.end() ? nullptr : it->second;
}

int ResourceManager::Uri2Id(const std::string& uri) const {
  auto row = GetResourceItem(uri);
  return row ? row->id : -1;
}

std::string ResourceManager::Id2Uri(int id) const {
  auto row = GetResourceItem(id);
  return row ? row->editorPath : std::string();
}
