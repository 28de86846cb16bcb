/*
 * Turns table text into a parsed document or a forward reader, and reads typed attributes from
 * either. Package tables pass through GetXmlContent, which needs the configuration bundle held by
 * AssetBundleMgr; file tables pass through an extension rule, a file test and ReadText. The
 * loaders log a failure themselves and return null. The attribute getters log nothing here: a
 * missing attribute or an unreadable number gives the caller's default.
 */
#include "game/content/XMLUtil.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/assets/TextAsset.h"
#include "game/content/AssetBundleMgr.h"
#include "game/content/ObjectParser.h"
#include "game/shell/GameLogger.h"

namespace {

// Binary mode hands the parser the bytes without line-end translation. An empty file gives an
// empty string; nullopt means that the file did not open.
std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// "tables/hero" becomes "tables/hero.bytes", and so does "hero.txt" become "hero.txt.bytes". The
// comparison is case-sensitive: "hero.XML" gets the extension added too.
std::string WithTableExtension(const std::string& path) {
  auto ends = [&](const char* ext) {
    std::string e(ext);
    return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
  };
  return ends(".xml") || ends(".bytes") ? path : path + ".bytes";
}

std::optional<std::string> Attr(const engine::XmlElement& e, const std::string& a) {
  auto v = e.GetAttribute(a);
  if (!v) return std::nullopt;
  return std::string(*v);
}
std::optional<std::string> Attr(const engine::XmlReader& r, const std::string& a) {
  auto v = r.GetAttribute(a);
  if (!v) return std::nullopt;
  return std::string(*v);
}

}  // namespace

std::optional<std::string> XMLUtil::GetXmlContent(const std::shared_ptr<engine::AssetPackage>& bundle,
                                                  const std::string& assetName) {
  if (!bundle) {
    // The tables all come from the configuration package: name it, it is the file to look at.
    GameLogger::LogError("getXMLFromAssetBundle assetBundle == null: " + std::string(AssetBundleMgr::kConfigBundle) +
                         " did not open (" + AssetBundleMgr::instance().internalPath() + "), table " + assetName);
    return std::nullopt;
  }
  std::string entry = bundle->FindEntryByName(assetName);
  std::shared_ptr<engine::TextAsset> text;
  std::string error;
  // With no matching entry the load is skipped and error stays empty, so the log line below
  // carries no reason. An asset that loads but is not a text asset also ends up as null here.
  if (!entry.empty()) text = std::dynamic_pointer_cast<engine::TextAsset>(bundle->LoadAsset(entry, assetName, &error));
  if (!text) {
    GameLogger::LogError("getXMLFromAssetBundle textAsset == null: " + assetName + " in " + bundle->path() +
                         (error.empty() ? std::string() : ": " + error));
    return std::nullopt;
  }
  return text->text;
}

XMLUtil::Document XMLUtil::GetEssentialXmlCfg(const std::string& path) {
  auto content = GetXmlContent(AssetBundleMgr::instance().m_normalCfgBundle, path);
  // GetXmlContent has already logged why there is no text, so nothing is added here.
  if (!content) return nullptr;
  std::string error;
  auto doc = engine::XmlDocument::Parse(*content, &error);
  if (!doc) {
    GameLogger::LogError("get xml cfg error, exp:  " + error + " path: " + path);
    return nullptr;
  }
  return Document(std::move(doc));
}

XMLUtil::Reader XMLUtil::GetXmlCfgByReader(const std::string& path) {
  auto content = GetXmlContent(AssetBundleMgr::instance().m_normalCfgBundle, path);
  if (!content) return nullptr;
  std::string error;
  auto reader = engine::XmlReader::Create(*content, &error);
  if (!reader) {
    GameLogger::LogError("get xml cfg error, exp:  " + error + " path: " + path);
    return nullptr;
  }
  return Reader(std::move(reader));
}

// The node type is tested as well as the name, so a node of another type is filtered out even when
// it is called "item".
bool XMLUtil::filterElement(const engine::XmlReader& reader) {
  return !(reader.nodeType() == engine::XmlNodeType::Element && reader.name() == "item");
}

std::optional<int> XMLUtil::ParseXmlInt(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  // from_chars accepts a minus sign but no plus, so the plus is removed by hand: " +12 " is
  // trimmed to "+12" and read as 12. The digit test rejects "+-5", which would otherwise be read
  // as -5.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Parsing must use up the whole text: "12a" stops before the "a" and is refused. A value too
  // large for int sets ec.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<float> XMLUtil::ParseXmlFloat(std::string_view s) {
  float v = 0;
  std::string message;
  if (s.empty()) return std::nullopt;
  // The table converter implements exactly the XML number text (no locale, no inf/nan words).
  auto it = ObjectParser::_predefinedConverters().find(typeid(float));
  // The converter's message is dropped; the caller learns only that there is no number.
  if (!it->second(s, &v, message)) return std::nullopt;
  return v;
}

int XMLUtil::tryGetInt32(const engine::XmlElement& e, const std::string& attr, int def) {
  auto v = Attr(e, attr);
  if (!v) return def;
  // With def 5, "7" gives 7, while "7.5", an empty value and an absent attribute give 5.
  return ParseXmlInt(*v).value_or(def);
}
int XMLUtil::tryGetInt32(const engine::XmlReader& r, const std::string& attr, int def) {
  auto v = Attr(r, attr);
  if (!v) return def;
  return ParseXmlInt(*v).value_or(def);
}
float XMLUtil::tryGetFloat(const engine::XmlElement& e, const std::string& attr, float def) {
  auto v = Attr(e, attr);
  if (!v) return def;
  return ParseXmlFloat(*v).value_or(def);
}
float XMLUtil::tryGetFloat(const engine::XmlReader& r, const std::string& attr, float def) {
  auto v = Attr(r, attr);
  if (!v) return def;
  return ParseXmlFloat(*v).value_or(def);
}
// Only an absent attribute selects def; one that is present but empty returns the empty text.
std::string XMLUtil::tryGetString(const engine::XmlElement& e, const std::string& attr, const std::string& def) {
  return Attr(e, attr).value_or(def);
}
std::string XMLUtil::tryGetString(const engine::XmlReader& r, const std::string& attr, const std::string& def) {
  return Attr(r, attr).value_or(def);
}

XMLUtil::Document XMLUtil::getXMLFromFile(const std::string& path) {
  const std::string file = WithTableExtension(path);
  std::error_code ec;
  // The error_code form reports a failed query as false instead of throwing. A directory is
  // refused here as well.
  if (!std::filesystem::is_regular_file(file, ec)) {
    GameLogger::LogWarning("getXMLFromFile error, file not exist. Path: " + file);
    return nullptr;
  }
  auto text = ReadText(file);
  std::string error;
  // When the file could not be read, no parse is tried and the log line says so in place of a
  // parser error.
  auto doc = text ? engine::XmlDocument::Parse(*text, &error) : nullptr;
  if (!doc) {
    GameLogger::LogError("get xml cfg error, exp:  " + (text ? error : std::string("cannot read file")) + " path: " + file);
    return nullptr;
  }
  // Records the path with any added extension, the one that was really opened.
  doc->baseUri = file;
  return Document(std::move(doc));
}

XMLUtil::Reader XMLUtil::GetXMLFromFile(const std::string& path) {
  const std::string file = WithTableExtension(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    GameLogger::LogError("getXMLFromFile error, file not exist. Path: " + file);
    return nullptr;
  }
  auto text = ReadText(file);
  std::string error;
  auto reader = text ? engine::XmlReader::Create(*text, &error) : nullptr;
  if (!reader) {
    GameLogger::LogError("get xml cfg error, exp:  " + (text ? error : std::string("cannot read file")) + " path: " + file);
    return nullptr;
  }
  return Reader(std::move(reader));
}
