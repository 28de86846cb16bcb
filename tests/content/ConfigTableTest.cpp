/*
 * Checks how XML attributes turn into typed row fields and how rows turn into keyed tables. The
 * ObjectParserTest cases push single items through ObjectParser into AllTypesRow, whose class
 * description ties attribute names to members. The ConfigFileTest cases work one level up: they
 * write a package or a loose file into the scratch folder and read it back through ConfigFile or
 * XMLUtil. Failures show up as result codes, empty results and exact log lines, so the wording of
 * the messages is part of what is pinned here. Tables from a package need the package opened
 * before the ConfigFile is constructed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/content/ConfigFile.h"
#include "game/content/ObjectParser.h"
#include "game/content/XMLUtil.h"
#include "tests/content/ContentFixture.h"

namespace {

// The values have gaps, so a numeric attribute has to be matched by value and not by position: "2"
// is Square, the second name, and "7" matches nothing.
enum class Shape { Round = 0, Square = 2, Star = 5 };

// A row with one field of every kind the conversion table names.
class AllTypesRow : public ConfigItem {
 public:
  // The numbers start nonzero and the string starts as "default", so a test can tell a field that
  // was set from an empty attribute (0 or "") from one that was never touched.
  std::string key = "k";
  std::int64_t i64 = -1;
  std::uint64_t u64 = 1;
  int i32 = -1;
  unsigned int u32 = 1;
  std::int16_t i16 = -1;
  std::uint16_t u16 = 1;
  std::int8_t i8 = -1;
  std::uint8_t u8 = 1;
  float f32 = -1;
  double f64 = -1;
  std::string str = "default";
  Shape shape = Shape::Round;
  bool flag = true;
  std::vector<int> list{7};
  // Shows that the hook runs exactly once per row.Parse, even when an attribute is rejected.
  int parsedCalls = 0;

  std::string GetKey() const override { return key; }
  void OnItemParsed() override { ++parsedCalls; }
  // The description is built on the first call and shared by every row after that, so it must not
  // depend on the state of one row. Attribute names are the strings given here, and the enum table
  // repeats the values of Shape by hand: a new enumerator has to be added in both places.
  const ConfigClass& GetClass() const override {
    static const ConfigClass c = ConfigClass::Of<AllTypesRow>("AllTypesRow")
                                     .Field("key", &AllTypesRow::key)
                                     .Field("i64", &AllTypesRow::i64)
                                     .Field("u64", &AllTypesRow::u64)
                                     .Field("i32", &AllTypesRow::i32)
                                     .Field("u32", &AllTypesRow::u32)
                                     .Field("i16", &AllTypesRow::i16)
                                     .Field("u16", &AllTypesRow::u16)
                                     .Field("i8", &AllTypesRow::i8)
                                     .Field("u8", &AllTypesRow::u8)
                                     .Field("f32", &AllTypesRow::f32)
                                     .Field("f64", &AllTypesRow::f64)
                                     .Field("str", &AllTypesRow::str)
                                     .Field("shape", &AllTypesRow::shape, ConfigEnum<Shape>{{{"Round", 0}, {"Square", 2}, {"Star", 5}}})
                                     .Field("flag", &AllTypesRow::flag)
                                     .Field("list", &AllTypesRow::list);
    return c;
  }
};

// Parses one <item> with a single attribute.
std::pair<ObjectParser::Result, AllTypesRow> ParseOne(const std::string& attr, const std::string& value) {
  // The value is pasted in unescaped, so a case must not contain a double quote, an ampersand or a
  // less-than sign.
  auto doc = engine::XmlDocument::Parse("<r><item " + attr + "=\"" + value + "\"/></r>");
  EXPECT_TRUE(doc);
  AllTypesRow row;
  auto r = ObjectParser::Parse(doc->ElementsByName("item")[0], row, row.GetClass());
  // The row is returned even when parsing failed, along with the result, so a caller can inspect
  // what was or wasn't set.
  return {r, row};
}

}  // namespace

// Integers may have surrounding spaces and one sign, and must fit the exact width of the field:
// "128" fails for i8 and "300" for u8. Unsigned fields refuse "-1" but take "-0". Text that is
// malformed and text that is out of range give the same FormatError; only the message tells them
// apart. An empty attribute is not an error and sets the number to 0.
TEST(ObjectParserTest, ConversionTable) {
  using R = ObjectParser::Result;
  struct Case {
    const char* attr;
    const char* value;
    R result;
    // Null for the rejected inputs, where only the result code is compared.
    std::function<bool(const AllTypesRow&)> check;
  };
  // Floating-point text may lack digits on one side of the point (" .25 ", "3.") but not after an
  // exponent sign ("1e"). Too large is an error: 1e39 exceeds the float maximum of about 3.4e38.
  // Too small quietly becomes 0. Enums take an exact name or a number, and anything else, such as
  // "star" or "7", gives Round with an OK result. The flag and list cases also report OK yet keep
  // their initial values, true and {7}: attributes for fields of these kinds are passed over, so
  // "false" does not clear the flag.
  const std::vector<Case> cases = {
      {"i64", "-9223372036854775808", R::OK, [](auto& r) { return r.i64 == INT64_MIN; }},
      {"i64", " +42 ", R::OK, [](auto& r) { return r.i64 == 42; }},
      {"i64", "9223372036854775808", R::FormatError, nullptr},
      {"u64", "18446744073709551615", R::OK, [](auto& r) { return r.u64 == UINT64_MAX; }},
      {"u64", "-1", R::FormatError, nullptr},
      {"i32", "2147483647", R::OK, [](auto& r) { return r.i32 == 2147483647; }},
      {"i32", "-2147483648", R::OK, [](auto& r) { return r.i32 == INT32_MIN; }},
      {"i32", "2147483648", R::FormatError, nullptr},
      {"i32", "12abc", R::FormatError, nullptr},
      {"i32", "1.5", R::FormatError, nullptr},
      {"i32", "+", R::FormatError, nullptr},
      {"i32", "+-5", R::FormatError, nullptr},
      {"i32", "-", R::FormatError, nullptr},
      {"u8", "-0", R::OK, [](auto& r) { return r.u8 == 0; }},
      {"i32", "", R::OK, [](auto& r) { return r.i32 == 0; }},
      {"u32", "4294967295", R::OK, [](auto& r) { return r.u32 == 4294967295u; }},
      {"u32", "4294967296", R::FormatError, nullptr},
      {"i16", "-32768", R::OK, [](auto& r) { return r.i16 == -32768; }},
      {"i16", "40000", R::FormatError, nullptr},
      {"u16", "65535", R::OK, [](auto& r) { return r.u16 == 65535; }},
      {"i8", "-128", R::OK, [](auto& r) { return r.i8 == -128; }},
      {"i8", "128", R::FormatError, nullptr},
      {"u8", "255", R::OK, [](auto& r) { return r.u8 == 255; }},
      {"u8", "300", R::FormatError, nullptr},
      {"u8", "", R::OK, [](auto& r) { return r.u8 == 0; }},
      {"f32", "-1.5e2", R::OK, [](auto& r) { return r.f32 == -150.0f; }},
      {"f32", " .25 ", R::OK, [](auto& r) { return r.f32 == 0.25f; }},
      {"f32", "3.", R::OK, [](auto& r) { return r.f32 == 3.0f; }},
      {"f32", "1e39", R::FormatError, nullptr},
      {"f32", "1e-60", R::OK, [](auto& r) { return r.f32 == 0.0f; }},
      {"f32", "inf", R::FormatError, nullptr},
      {"f32", "nan", R::FormatError, nullptr},
      {"f32", "1,5", R::FormatError, nullptr},
      {"f32", "", R::OK, [](auto& r) { return r.f32 == 0.0f; }},
      {"f64", "2.5E-3", R::OK, [](auto& r) { return r.f64 == 0.0025; }},
      {"f64", "1e400", R::FormatError, nullptr},
      {"f64", "e5", R::FormatError, nullptr},
      {"f64", "+-1", R::FormatError, nullptr},
      {"f64", "1e", R::FormatError, nullptr},
      {"f64", "0x10", R::FormatError, nullptr},
      {"f64", "-.5", R::OK, [](auto& r) { return r.f64 == -0.5; }},
      {"f64", "1e-400", R::OK, [](auto& r) { return r.f64 == 0.0; }},
      {"str", "", R::OK, [](auto& r) { return r.str.empty(); }},
      {"str", " keeps  spaces ", R::OK, [](auto& r) { return r.str == " keeps  spaces "; }},
      {"shape", "Star", R::OK, [](auto& r) { return r.shape == Shape::Star; }},
      {"shape", "2", R::OK, [](auto& r) { return r.shape == Shape::Square; }},
      {"shape", "7", R::OK, [](auto& r) { return r.shape == Shape::Round; }},
      {"shape", "star", R::OK, [](auto& r) { return r.shape == Shape::Round; }},
      {"shape", "", R::OK, [](auto& r) { return r.shape == Shape::Round; }},
      {"flag", "false", R::OK, [](auto& r) { return r.flag; }},
      {"list", "1,2", R::OK, [](auto& r) { return r.list == std::vector<int>{7}; }},
      {"Key", "x", R::OK, [](auto& r) { return r.key == "k"; }},  // names match exactly
      {"unknown", "whatever", R::OK, [](auto& r) { return r.key == "k"; }},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh row, so an expected default can't be hidden by an earlier case.
    auto [result, row] = ParseOne(c.attr, c.value);
    EXPECT_EQ(result, c.result) << c.attr << "=\"" << c.value << "\"";
    if (c.check) {
      EXPECT_TRUE(c.check(row)) << c.attr << "=\"" << c.value << "\"";
    }
  }
}

TEST(ObjectParserTest, AFormatErrorStopsAtTheBadAttribute) {
  // Attributes are applied in document order: i32 is stored, u8 fails because 999 is above 255,
  // and str is never reached.
  auto doc = engine::XmlDocument::Parse(R"(<r><item key="a" i32="5" u8="999" str="late"/></r>)");
  AllTypesRow row;
  EXPECT_FALSE(row.Parse(doc->ElementsByName("item")[0]));
  EXPECT_EQ(row.parsedCalls, 1);  // called after a failure too
  EXPECT_EQ(row.i32, 5);
  EXPECT_EQ(row.str, "default");  // after the bad attribute: not applied
  // The text names the field, the raw value and the reason. Out-of-range input has its own
  // wording, which includes the name of the target type.
  EXPECT_EQ(ObjectParser::lastError,
            "format error for field u8, value is 999, error message = Value was either too large or too small for a Byte.");
  // lastError is shared by all parses and holds the latest failure, so this one replaces the
  // message above. Malformed text uses the second wording.
  auto [r, bad] = ParseOne("i32", "x");
  EXPECT_EQ(ObjectParser::lastError,
            "format error for field i32, value is x, error message = Input string was not in a correct format.");
}

// GetConvert keeps three inputs apart: absent text gives nullopt, empty text gives zero, and text
// that can't be converted gives nullopt again, not zero.
TEST(ObjectParserTest, GetConvert) {
  EXPECT_EQ(ObjectParser::GetConvert<int>(std::optional<std::string>("12")), 12);
  EXPECT_EQ(ObjectParser::GetConvert<int>(std::optional<std::string>()), std::nullopt);
  EXPECT_EQ(ObjectParser::GetConvert<float>(std::optional<std::string>("")), 0.0f);
  EXPECT_EQ(ObjectParser::GetConvert<int>(std::optional<std::string>("bad")), std::nullopt);
  // With an index, a null element and a missing element differ. Index 1 holds no string and gives
  // nullopt, while index 5 lies past the two elements and gives the type's default value, 0 here
  // and "" for a string below.
  std::vector<std::optional<std::string>> arr{std::string("3"), std::nullopt};
  EXPECT_EQ(ObjectParser::GetConvert<int>(0, arr), 3);
  EXPECT_EQ(ObjectParser::GetConvert<int>(1, arr), std::nullopt);
  EXPECT_EQ(ObjectParser::GetConvert<int>(5, arr), 0);
  volatile int past = 9;  // not a constant: keeps GCC's bounds warning from misfiring on dead code
  EXPECT_EQ(ObjectParser::GetConvert<std::string>(past, arr), "");
}

class ConfigFileTest : public ContentTest {};

TEST_F(ConfigFileTest, RowsInDocumentOrderAtAnyDepth) {
  // Holds what a table may contain besides plain rows: a comment, a nested item and an attribute
  // that no field claims. None of them may cause an error or change the order.
  LoadCfg({{"t.xml", R"(<?xml version="1.0"?><root>
     <item key="b" i32="1"/><!-- a comment -->
     <group><item key="a" i32="2"/></group>
     <item key="c" i32="3" extra="ignored"/></root>)"}});
  // The constructor loads the table, looked up by its name without ".xml", so LoadCfg has to come
  // first.
  ConfigFile<AllTypesRow> t("t");
  ASSERT_EQ(t.GetAllItems().Count(), 3u);
  std::vector<std::string> keys;
  // Iteration follows the document (b, a, c), not the sort order of the keys.
  for (auto& [k, row] : t.GetAllItems()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(t.GetItem("a")->i32, 2);
  // A lookup that finds nothing is not an error: the log is still empty on the next line.
  EXPECT_FALSE(t.GetItem("zz"));
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(ConfigFileTest, FailureMessagesAndOutcomes) {
  struct Case {
    const char* what;
    std::string table;  // empty: no such table
    std::vector<std::string> errors;
    // Rows left in the table afterwards; a failed load doesn't always mean an empty table.
    std::size_t rows;
  };
  // In the malformed case the root tag takes 6 characters and the item tag 14, so the closing tag
  // starts at 20 and its name at 22, the offset reported. A table from a package has no file name
  // to give, hence the blank after "file name =". For two bad rows the parse messages are joined
  // with no separator into one log line, and all three rows stay. A duplicate key logs an error
  // but does not add the "Init Config File Error" line.
  const std::vector<Case> cases = {
      {"missing table", "", {"getXMLFromAssetBundle textAsset == null: t in {cfg}", "Read Cfg Error, null == doc, path: t"}, 0},
      {"malformed", "<root><item key='a'></root>",
       {"get xml cfg error, exp:  Start-end tags mismatch at offset 22 path: t", "Read Cfg Error, null == doc, path: t"}, 0},
      {"no items", "<root><row key='a'/></root>",
       {"Cannot find Elements item, file name = ", "Init Config File Error filePath = t"}, 0},
      {"duplicate key", "<root><item key='a' i32='1'/><item key='a' i32='2'/></root>", {"cfg has contains the same key,key:a"}, 1},
      {"two bad rows", "<root><item key='a' i32='x'/><item key='b' u8='-1'/><item key='c'/></root>",
       {"InitFile error format error for field i32, value is x, error message = Input string was not in a correct format."
        "format error for field u8, value is -1, error message = Value was either too large or too small for a Byte.",
        "Init Config File Error filePath = t"},
       3},
  };
  for (const auto& c : cases) {
    // Drops the package opened by the previous case; the log is cleared as well because the whole
    // list of errors is compared.
    ResetAll();
    log.Clear();
    // The package still exists and opens here, it just lacks the table; a package that doesn't
    // open logs a different message.
    if (c.table.empty()) LoadCfg({{"other.xml", "<r/>"}});
    else LoadCfg({{"t.xml", c.table}});
    ConfigFile<AllTypesRow> t("t");
    // Errors about the package name its file.
    std::vector<std::string> expected = c.errors;
    // The scratch path is known only at run time, so the cases carry a placeholder; 5 is the
    // length of "{cfg}".
    for (std::string& e : expected)
      if (auto at = e.find("{cfg}"); at != std::string::npos) e.replace(at, 5, (Internal() / "normal_cfg.bundle").string());
    EXPECT_EQ(log.Errors(), expected) << c.what;
    EXPECT_EQ(t.GetAllItems().Count(), c.rows) << c.what;
  }
  // Duplicate key: the first row wins.  Failed rows are kept with what was set before the fault.
  ResetAll();
  // Row b stops at u8, so i32 becomes 4 while i16, which comes later, keeps its initial -1.
  LoadCfg({{"t.xml", "<root><item key='a' i32='1'/><item key='a' i32='2'/><item key='b' i32='4' u8='x' i16='3'/></root>"}});
  ConfigFile<AllTypesRow> t("t");
  EXPECT_EQ(t.GetItem("a")->i32, 1);
  EXPECT_EQ(t.GetItem("b")->i32, 4);
  EXPECT_EQ(t.GetItem("b")->i16, -1);
}

TEST_F(ConfigFileTest, WithoutTheConfigurationPackage) {
  ConfigFile<AllTypesRow> t("t");  // PreloadAssetBundles never ran
  // With no package open, the message names the package and the folder searched, then the table.
  // Lookups on the resulting empty table still work and find nothing.
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"getXMLFromAssetBundle assetBundle == null: normal_cfg.bundle did not open (" +
                                                         AssetBundleMgr::instance().internalPath() + "), table t",
                                                     "Read Cfg Error, null == doc, path: t"}));
  EXPECT_EQ(t.GetAllItems().Count(), 0u);
  EXPECT_FALSE(t.GetItem("a"));
}

TEST_F(ConfigFileTest, BrokenPackagesGiveEmptyTables) {
  // The bytes begin like a zip entry but no archive follows. The space after \x04 matters: a hex
  // digit there would be read as part of the escape.
  testsupport::WriteFile(Internal() / "normal_cfg.bundle", "PK\x03\x04 truncated");
  AssetBundleMgr::instance().PreloadAssetBundles();
  EXPECT_FALSE(AssetBundleMgr::instance().m_normalCfgBundle);
  ConfigFile<AllTypesRow> t("t");
  EXPECT_EQ(t.GetAllItems().Count(), 0u);
  auto errors = log.Errors();
  // Stops here if the count is off, because the entries are indexed below.
  ASSERT_EQ(errors.size(), 3u) << testing::PrintToString(errors);
  // The package itself is named once, with why it does not open; then each table says where it looked.
  EXPECT_EQ(errors[0].rfind("LoadAssetBundle Error, abName: normal_cfg.bundle, cannot open package " +
                                (Internal() / "normal_cfg.bundle").string(), 0), 0u) << errors[0];
  // Calling rfind with position 0 and comparing to 0 tests for a prefix, which leaves the rest of
  // the message free to vary.
  EXPECT_EQ(errors[1].rfind("getXMLFromAssetBundle assetBundle == null: normal_cfg.bundle", 0), 0u) << errors[1];
}

TEST_F(ConfigFileTest, FileReadersAndAttributeHelpers) {
  // getXMLFromFile appends ".bytes" to the path it is given, while GetXMLFromFile below takes the
  // path with its extension.
  testsupport::WriteFile(dir.path() / "tables/levels.bytes", "<r><item key='1' n=' 5' f='2.5' s='x'/></r>");
  auto doc = XMLUtil::getXMLFromFile((dir.path() / "tables/levels").string());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->baseUri, (dir.path() / "tables/levels.bytes").string());
  auto item = doc->ElementsByName("item")[0];
  // The default is returned both for a missing attribute and for text that isn't a number, so a
  // caller can't tell the two apart; the leading space in n is accepted.
  EXPECT_EQ(XMLUtil::tryGetInt32(item, "n", -1), 5);
  EXPECT_EQ(XMLUtil::tryGetInt32(item, "missing", -1), -1);
  EXPECT_EQ(XMLUtil::tryGetInt32(item, "s", -1), -1);
  EXPECT_FLOAT_EQ(XMLUtil::tryGetFloat(item, "f", 0), 2.5f);
  EXPECT_EQ(XMLUtil::tryGetString(item, "s", "d"), "x");
  EXPECT_EQ(XMLUtil::tryGetString(item, "t", "d"), "d");
  EXPECT_TRUE(XMLUtil::GetXMLFromFile((dir.path() / "tables/levels.bytes").string()));

  // A table file without items names itself in the error line.
  testsupport::WriteFile(dir.path() / "tables/empty.xml", "<r/>");
  // Constructed without a name, the table loads nothing until InitFile hands it a document.
  ConfigFile<AllTypesRow> t;
  EXPECT_FALSE(t.InitFile(*XMLUtil::getXMLFromFile((dir.path() / "tables/empty.xml").string())));
  EXPECT_TRUE(log.Has("Cannot find Elements item, file name = empty.xml"));

  // Both readers return nothing for a missing file but log at different levels: getXMLFromFile
  // writes a warning, GetXMLFromFile an error.
  log.Clear();
  const std::string missing = (dir.path() / "tables/none").string();
  EXPECT_FALSE(XMLUtil::getXMLFromFile(missing));
  EXPECT_EQ(log.Lines(engine::LogType::Warning), (std::vector<std::string>{"getXMLFromFile error, file not exist. Path: " + missing + ".bytes"}));
  EXPECT_FALSE(XMLUtil::GetXMLFromFile(missing + ".xml"));
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"getXMLFromFile error, file not exist. Path: " + missing + ".xml"}));
}

TEST_F(ConfigFileTest, ReaderFiltersItems) {
  LoadCfg({{"s.xml", "<root><item key='1'/><other/><item key='2'/></root>"}});
  auto r = XMLUtil::GetXmlCfgByReader("s");
  ASSERT_TRUE(r);
  std::vector<int> keys;
  while (r->Read())
    if (!XMLUtil::filterElement(*r)) keys.push_back(XMLUtil::tryGetInt32(*r, "key", -1));
  EXPECT_EQ(keys, (std::vector<int>{1, 2}));
}

TEST(ObjectParserTest, DecimalsConvertExactlyLikeTheLibrary) {
  // Doubles as a correctly rounding parser reads them; floats narrowed from that double.
  std::uint64_t seed = 12345;
  // The multiplication wraps modulo 2^64, which is well defined for unsigned integers.
  auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t digits = next() % 1000000000000ull;
    std::string text = std::to_string(digits);
    // The point can fall at either end, so forms such as ".123" and "123." are covered too.
    const std::size_t point = next() % (text.size() + 1);
    text.insert(point, ".");
    if (next() % 2) text = "-" + text;
    auto [r, row] = ParseOne("f64", text);
    ASSERT_EQ(r, ObjectParser::Result::OK) << text;
    EXPECT_EQ(row.f64, std::strtod(text.c_str(), nullptr)) << text;
    auto [r32, row32] = ParseOne("f32", text);
    // Rounds to double first and then to float, as the parser must; converting straight to float
    // can differ in the last bit.
    EXPECT_EQ(row32.f32, float(std::strtod(text.c_str(), nullptr))) << text;
  }
}
