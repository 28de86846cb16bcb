#pragma once
// XML access for the configuration tables: documents and forward readers from the configuration
// package or from files, and locale-independent attribute reads.
#include <memory>
#include <optional>
#include <string>

#include "engine/assets/AssetPackage.h"
#include "engine/xml/Xml.h"

class XMLUtil {
 public:
  using Document = std::shared_ptr<engine::XmlDocument>;
  using Reader = std::shared_ptr<engine::XmlReader>;

  // The table `path` of the configuration package as a document; null (and an error line) on
  // any failure.
  static Document GetEssentialXmlCfg(const std::string& path);
  // The same source as a forward-only reader.
  static Reader GetXmlCfgByReader(const std::string& path);
  // The text of the text asset `assetName` in `bundle`; nullopt (and an error line) when the
  // package is missing or has no such asset.
  static std::optional<std::string> GetXmlContent(const std::shared_ptr<engine::AssetPackage>& bundle,
                                                  const std::string& assetName);

  // False only when the reader stands on an element named "item".
  static bool filterElement(const engine::XmlReader& reader);

  static int tryGetInt32(const engine::XmlElement& e, const std::string& attr, int def);
  static int tryGetInt32(const engine::XmlReader& r, const std::string& attr, int def);
  static float tryGetFloat(const engine::XmlElement& e, const std::string& attr, float def);
  static float tryGetFloat(const engine::XmlReader& r, const std::string& attr, float def);
  static std::string tryGetString(const engine::XmlElement& e, const std::string& attr, const std::string& def);
  static std::string tryGetString(const engine::XmlReader& r, const std::string& attr, const std::string& def);

  // Tables from files (no table of the game is read this way).  A path ending in neither ".xml"
  // nor ".bytes" gets ".bytes"; a missing file is logged and yields null.
  static Document getXMLFromFile(const std::string& path);
  static Reader GetXMLFromFile(const std::string& path);

  // The XML number rules: optional sign and surrounding white space, no locale.  Nullopt when
  // the text is not such a number (or does not fit).
  static std::optional<int> ParseXmlInt(std::string_view text);
  static std::optional<float> ParseXmlFloat(std::string_view text);
};
