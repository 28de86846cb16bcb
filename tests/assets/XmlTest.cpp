/*
 * Exercises the two ways to read XML: XmlDocument, which parses a whole tree and is searched by
 * element name, and XmlReader, which steps through nodes one Read at a time. Both take text and
 * report a refusal through a null result and an optional error string. The cases cover lookup
 * order, malformed input, the reader's node sequence and very deep nesting.
 */
#include <gtest/gtest.h>

#include "engine/xml/Xml.h"

TEST(XmlTest, DocumentsDropCommentsAndFindItemsAtAnyDepth) {
  std::string error;
  auto doc = engine::XmlDocument::Parse(R"(<?xml version="1.0"?>
    <root><!-- c --><item a="1"/><group><item a="2" b="x"/></group><item a="3"/></root>)",
                                        &error);
  ASSERT_TRUE(doc) << error;
  // Matches come in document order whatever their depth, so the nested item is at index 1.
  auto items = doc->ElementsByName("item");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].GetAttribute("a").value_or(""), "2");
  EXPECT_EQ(items[1].GetAttribute("b").value_or(""), "x");
  EXPECT_FALSE(items[0].GetAttribute("b"));
  std::vector<std::string> names;
  for (auto a = items[1].firstAttribute(); a; a = a.next()) names.emplace_back(a.name());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(doc->documentElement().name(), "root");
  // The two outer items and the group; the comment between them is not counted.
  EXPECT_EQ(doc->documentElement().children().size(), 3u);
  EXPECT_EQ(doc->documentElement().Descendants("item").size(), 3u);
  int n = 0;
  doc->ForEachElement("item", [&](const engine::XmlElement&) { ++n; });
  EXPECT_EQ(n, 3);
}

TEST(XmlTest, MalformedTextIsRefusedWithAReason) {
  // Empty text, unclosed elements, text without an element and an unclosed quote.
  const char* bad[] = {"", "<root>", "<root><item></root>", "just text", "<a b=\"1></a>"};
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(engine::XmlDocument::Parse(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_FALSE(engine::XmlReader::Create(text, &error)) << text;
  }
}

TEST(XmlTest, ReaderWalksForwardWithEndElements) {
  auto r = engine::XmlReader::Create(R"(<root><item key="1">t</item><x><item key="2"/></x></root>)");
  ASSERT_TRUE(r);
  std::vector<std::string> seen;
  while (r->Read()) {
    switch (r->nodeType()) {
      case engine::XmlNodeType::Element: seen.push_back("<" + std::string(r->name()) + std::string(r->GetAttribute("key").value_or(""))); break;
      case engine::XmlNodeType::EndElement: seen.push_back("</" + std::string(r->name())); break;
      case engine::XmlNodeType::Text: seen.push_back("'" + std::string(r->value())); break;
      default: seen.push_back("?");
    }
  }
  // The self-closing item 2 yields no end element, so the next node is the end of x.
  EXPECT_EQ(seen, (std::vector<std::string>{"<root", "<item1", "'t", "</item", "<x", "<item2", "</x", "</root"}));
  EXPECT_FALSE(r->Read());
}

// Nests 20000 elements, so parsing, searching or freeing the tree by deep recursion could exhaust
// the stack.
TEST(XmlTest, DeepDocumentsDoNotOverflowTheStack) {
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<a>";
  deep += "<item/>";
  for (int i = 0; i < 20000; ++i) deep += "</a>";
  auto doc = engine::XmlDocument::Parse(deep);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->ElementsByName("item").size(), 1u);
}
