#pragma once
// A small XML reader over pugixml, so the game never sees the parser's own types.
//
// XmlDocument parses a whole text with comments and insignificant white space dropped.
// XmlElement / XmlAttribute are cheap handles into a document (valid while it lives).
// XmlReader walks a document forward, node by node, like a streaming reader.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class XmlAttribute {
 public:
  XmlAttribute() = default;
  explicit operator bool() const { return m_attr != nullptr; }
  std::string_view name() const;
  std::string_view value() const;
  XmlAttribute next() const;  // the following attribute of the same element

 private:
  friend class XmlElement;
  friend class XmlReader;
  explicit XmlAttribute(void* a) : m_attr(a) {}
  void* m_attr = nullptr;
};

class XmlElement {
 public:
  XmlElement() = default;
  explicit operator bool() const { return m_node != nullptr; }
  std::string_view name() const;
  XmlAttribute firstAttribute() const;
  XmlAttribute attribute(std::string_view attrName) const;  // null handle when absent
  std::optional<std::string_view> GetAttribute(std::string_view attrName) const;
  std::vector<XmlElement> children() const;  // child elements
  std::string_view text() const;             // the first text child

  // Every descendant element (not this one) named `elementName`, in document order.
  std::vector<XmlElement> Descendants(std::string_view elementName) const;

 private:
  friend class XmlDocument;
  friend class XmlReader;
  explicit XmlElement(void* n) : m_node(n) {}
  void* m_node = nullptr;
};

class XmlDocument {
 public:
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Null when the text is not well-formed XML; `error` gets the parser's message and the offset.
  static std::unique_ptr<XmlDocument> Parse(std::string_view text, std::string* error = nullptr);

  XmlElement documentElement() const;  // the root element
  // Every element named `elementName` in the document, in document order.
  std::vector<XmlElement> ElementsByName(std::string_view elementName) const;
  // Calls `fn` for each element named `elementName`, in document order, without a list.
  template <class F>
  void ForEachElement(std::string_view elementName, F&& fn) const {
    Walk(elementName, [](void* ctx, XmlElement e) { (*static_cast<F*>(ctx))(e); }, &fn);
  }
  // Where the document came from (a file path; empty for text from a package).
  std::string baseUri;

 private:
  friend class XmlReader;
  XmlDocument();
  void Walk(std::string_view name, void (*cb)(void*, XmlElement), void* ctx) const;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

enum class XmlNodeType { None, Element, EndElement, Text, CData, Comment, ProcessingInstruction, Declaration };

class XmlReader {
 public:
  ~XmlReader();
  // Null when the text is not well-formed (`error` says why).
  static std::unique_ptr<XmlReader> Create(std::string_view text, std::string* error = nullptr);

  // Moves to the next node; false at the end.  Element nodes are followed by their children and
  // then an EndElement node.
  bool Read();
  XmlNodeType nodeType() const { return m_type; }
  std::string_view name() const;   // element name; empty for text
  std::string_view value() const;  // text content for text nodes
  std::optional<std::string_view> GetAttribute(std::string_view attrName) const;  // on elements
  XmlAttribute firstAttribute() const;
  int depth() const { return m_depth; }
  bool isEmptyElement() const;

 private:
  XmlReader();
  std::unique_ptr<XmlDocument> m_doc;
  void* m_node = nullptr;
  XmlNodeType m_type = XmlNodeType::None;
  int m_depth = -1;
  bool m_started = false;
};

}  // namespace engine
