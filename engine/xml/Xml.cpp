/*
 * Parses XML with pugixml and lets callers move through the tree without seeing that library. The
 * document object owns the tree; element and attribute handles hold bare pointers into it, and the
 * names and values they return are views of its memory, so none may outlive it. Lookups turn such
 * a pointer back into a pugixml handle, ask their question and wrap the answer again. The reader
 * keeps its own document plus a current position, which each Read() call moves on.
 */
#include "engine/xml/Xml.h"

#include <pugixml.hpp>

namespace engine {
namespace {

// A null pointer becomes a null pugixml handle and comes back from P as null, so a missing node or
// attribute turns into an empty handle without extra checks.
pugi::xml_node N(void* p) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(p)); }
pugi::xml_attribute A(void* p) { return pugi::xml_attribute(static_cast<pugi::xml_attribute_struct*>(p)); }
void* P(pugi::xml_node n) { return n.internal_object(); }
void* P(pugi::xml_attribute a) { return a.internal_object(); }

// Comments are dropped by default; insignificant white space (whitespace-only text) too.
constexpr unsigned kParseOptions = pugi::parse_default;

}  // namespace

std::string_view XmlAttribute::name() const { return m_attr ? A(m_attr).name() : ""; }
std::string_view XmlAttribute::value() const { return m_attr ? A(m_attr).value() : ""; }
XmlAttribute XmlAttribute::next() const { return m_attr ? XmlAttribute(P(A(m_attr).next_attribute())) : XmlAttribute(); }

std::string_view XmlElement::name() const { return m_node ? N(m_node).name() : ""; }
XmlAttribute XmlElement::firstAttribute() const { return m_node ? XmlAttribute(P(N(m_node).first_attribute())) : XmlAttribute(); }

// Compares by view, so attrName need not be zero-terminated. If a name is repeated, the first
// attribute wins.
XmlAttribute XmlElement::attribute(std::string_view attrName) const {
  if (!m_node) return {};
  for (pugi::xml_attribute a = N(m_node).first_attribute(); a; a = a.next_attribute())
    if (attrName == a.name()) return XmlAttribute(P(a));
  return {};
}

// Tells an absent attribute (nullopt) from one present but empty, which gives an empty view.
std::optional<std::string_view> XmlElement::GetAttribute(std::string_view attrName) const {
  XmlAttribute a = attribute(attrName);
  if (!a) return std::nullopt;
  return a.value();
}

std::vector<XmlElement> XmlElement::children() const {
  std::vector<XmlElement> out;
  if (!m_node) return out;
  for (pugi::xml_node c = N(m_node).first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) out.push_back(XmlElement(P(c)));
  return out;
}

// Only the first text or CDATA child counts: <a>x<b/>y</a> gives "x".
std::string_view XmlElement::text() const { return m_node ? N(m_node).child_value() : ""; }

std::vector<XmlElement> XmlElement::Descendants(std::string_view elementName) const {
  std::vector<XmlElement> out;
  if (!m_node) return out;
  pugi::xml_node top = N(m_node);
  pugi::xml_node cur = top.first_child();
  // Pre-order walk without recursion (deep documents must not overflow the stack).
  while (cur) {
    if (cur.type() == pugi::node_element && elementName == cur.name()) out.push_back(XmlElement(P(cur)));
    // From a in <a><b><c/></b><d/></a> the walk visits b, then c, climbs back to b and goes on to
    // d. The next climb reaches a, which is top, and ends there, so siblings of a are never
    // visited.
    if (cur.first_child()) {
      cur = cur.first_child();
      continue;
    }
    while (cur && cur != top && !cur.next_sibling()) cur = cur.parent();
    if (!cur || cur == top) break;
    cur = cur.next_sibling();
  }
  return out;
}

struct XmlDocument::Impl {
  pugi::xml_document doc;
};

XmlDocument::XmlDocument() : m_impl(std::make_unique<Impl>()) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it.
XmlDocument::~XmlDocument() = default;

std::unique_ptr<XmlDocument> XmlDocument::Parse(std::string_view text, std::string* error) {
  std::unique_ptr<XmlDocument> d(new XmlDocument());
  // load_buffer works on its own copy, so the caller may release text once Parse returns.
  pugi::xml_parse_result r = d->m_impl->doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_auto);
  if (!r) {
    if (error) *error = std::string(r.description()) + " at offset " + std::to_string(r.offset);
    return nullptr;
  }
  if (!d->m_impl->doc.document_element()) {
    if (error) *error = "no root element";
    return nullptr;
  }
  return d;
}

XmlElement XmlDocument::documentElement() const { return XmlElement(P(m_impl->doc.document_element())); }

// The plain function pointer with a context lets the ForEachElement template sit in the header
// without pugixml. The walk starts below the document node, so the root element can match too.
void XmlDocument::Walk(std::string_view name, void (*cb)(void*, XmlElement), void* ctx) const {
  pugi::xml_node top = m_impl->doc;
  pugi::xml_node cur = top.first_child();
  while (cur) {
    if (cur.type() == pugi::node_element && name == cur.name()) cb(ctx, XmlElement(P(cur)));
    if (cur.first_child()) {
      cur = cur.first_child();
      continue;
    }
    while (cur && cur != top && !cur.next_sibling()) cur = cur.parent();
    if (!cur || cur == top) break;
    cur = cur.next_sibling();
  }
}

std::vector<XmlElement> XmlDocument::ElementsByName(std::string_view elementName) const {
  std::vector<XmlElement> out;
  Walk(elementName, [](void* c, XmlElement e) { static_cast<std::vector<XmlElement>*>(c)->push_back(e); }, &out);
  return out;
}

XmlReader::XmlReader() = default;
XmlReader::~XmlReader() = default;

std::unique_ptr<XmlReader> XmlReader::Create(std::string_view text, std::string* error) {
  auto doc = XmlDocument::Parse(text, error);
  if (!doc) return nullptr;
  std::unique_ptr<XmlReader> r(new XmlReader());
  r->m_doc = std::move(doc);
  return r;
}

// For <a><b/>t</a> the calls give Element a (depth 0), Element b (1), Text t (1), EndElement a
// (0), then false. The childless b gets no EndElement.
bool XmlReader::Read() {
  pugi::xml_node top = m_doc->m_impl->doc;
  pugi::xml_node cur = N(m_node);
  // m_node is null both before the first call and after the end; m_started tells the two apart, so
  // reading past the end keeps returning false.
  if (!m_started) {
    m_started = true;
    cur = top.first_child();
    m_depth = 0;
  } else if (!cur) {
    return false;
  } else if (m_type == XmlNodeType::Element && cur.first_child()) {
    // Only an Element node is entered. An EndElement points to the same node, and entering it
    // would repeat the children forever.
    cur = cur.first_child();
    ++m_depth;
  } else if (cur.next_sibling()) {
    cur = cur.next_sibling();
  } else {
    // Leave the parent: report its end.
    cur = cur.parent();
    // Lowered before the end is reported, so an EndElement has the depth of its Element.
    --m_depth;
    if (!cur || cur == top) {
      m_node = nullptr;
      m_type = XmlNodeType::None;
      return false;
    }
    m_node = P(cur);
    m_type = XmlNodeType::EndElement;
    return true;
  }
  if (!cur) {
    m_node = nullptr;
    m_type = XmlNodeType::None;
    return false;
  }
  m_node = P(cur);
  switch (cur.type()) {
    case pugi::node_element: m_type = XmlNodeType::Element; break;
    case pugi::node_pcdata: m_type = XmlNodeType::Text; break;
    case pugi::node_cdata: m_type = XmlNodeType::CData; break;
    case pugi::node_comment: m_type = XmlNodeType::Comment; break;
    case pugi::node_pi: m_type = XmlNodeType::ProcessingInstruction; break;
    case pugi::node_declaration: m_type = XmlNodeType::Declaration; break;
    default: m_type = XmlNodeType::None; break;
  }
  return true;
}

std::string_view XmlReader::name() const {
  if (!m_node || (m_type != XmlNodeType::Element && m_type != XmlNodeType::EndElement)) return "";
  return N(m_node).name();
}

std::string_view XmlReader::value() const {
  if (!m_node || m_type == XmlNodeType::Element || m_type == XmlNodeType::EndElement) return "";
  return N(m_node).value();
}

std::optional<std::string_view> XmlReader::GetAttribute(std::string_view attrName) const {
  // At an EndElement m_node still points to the element, but attributes are offered only at its
  // start.
  if (m_type != XmlNodeType::Element) return std::nullopt;
  return XmlElement(m_node).GetAttribute(attrName);
}

XmlAttribute XmlReader::firstAttribute() const {
  if (m_type != XmlNodeType::Element) return {};
  return XmlAttribute(P(N(m_node).first_attribute()));
}

// True for <a/> and <a></a> alike. Callers that track nesting need this, as Read() reports no end
// for such elements.
bool XmlReader::isEmptyElement() const { return m_type == XmlNodeType::Element && !N(m_node).first_child(); }

}  // namespace engine
