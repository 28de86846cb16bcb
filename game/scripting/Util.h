#pragma once
// Small static helpers offered to scripts: conversions, random numbers, time, scene-object
// lookup, MD5, platform paths, logging, script calls and XML tables as script tables.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Template.h"
#include "engine/script/ScriptValue.h"
#include "engine/xml/Xml.h"

class Util {
 public:
  static int32_t Int(const engine::ScriptValue& value);
  static float Float(const engine::ScriptValue& value);
  static int64_t Long(const engine::ScriptValue& value);
  static int Random(int min, int max);
  static float Random(float min, float max);
  static std::string Uid(const std::string& uid);
  static int64_t GetTime();
  static engine::GameObject* Child(engine::GameObject* go, const std::string& subnode);
  static engine::GameObject* Child(engine::Transform* go, const std::string& subnode);
  static engine::GameObject* Peer(engine::GameObject* go, const std::string& subnode);
  static engine::GameObject* Peer(engine::Transform* go, const std::string& subnode);
  static std::string md5(const std::string& source);
  // Throws std::runtime_error("md5file() fail, error:" + cause) on any failure.
  static std::string md5file(const std::string& file);
  static void ClearChild(engine::Transform* go);
  static std::string DataPath();
  static std::string AppContentPath();
  static void Log(const std::string& str);
  static void LogGreen(const std::string& str);
  static void LogYellow(const std::string& str);
  static void LogWarning(const std::string& str);
  static void LogError(const std::string& str);
  // The component type assembly + "." + classname (or classname alone) from the registry.
  static engine::Component* AddComponent(engine::GameObject* go, const std::string& assembly, const std::string& classname);
  static engine::LuaFunction GetFunction(const std::string& module_, const std::string& func, bool beLogMiss);
  static engine::LuaFunction GetLuaFunc(const std::string& module_, const std::string& func);
  static std::optional<engine::ScriptList> CallMethod(const std::string& module_, const std::string& func,
                                                      const engine::ScriptList& args = {});
  static std::shared_ptr<engine::ObjectTemplate> LoadPrefab(const std::string& name);
  static std::string ReadFileFromPath(const std::string& fileName);
  static int CheckRuntimeFile() { return 0; }  // an editor set-up check; there is no editor
  static bool CheckEnvironment() { return true; }
  static void ClearMemory();
  static engine::LuaTable ReadXMLConfigFile(const std::string& fileName);
  static engine::LuaTable ReadXMLDoc(const engine::XmlDocument* doc);
};
