// Reading an asyncPrintUIRequest (its XML text with libxml2, the record after the terminator) and
// building the host's reply text.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

#include "platform/PrintAsyncNotify.h"
#include "platform/Text.h"
#include "platform/internal/AsyncUiHost.h"

namespace platform::asyncui {

namespace {

// Deleter for the parsed document, so xmlFreeDoc runs on every return path of ReadRequest once
// parsing succeeded.
struct DocFree {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

// A null node, a non-element node or a nameless node gives false, so a null result of Child can be
// passed straight into another Child call; the comparison is exact and case-sensitive.
bool NameIs(xmlNodePtr node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && node->name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The first element child of `parent` named `name`.
xmlNodePtr Child(xmlNodePtr parent, const char* name) {
  for (xmlNodePtr node = parent ? parent->children : nullptr; node; node = node->next) {
    if (NameIs(node, name)) return node;
  }
  return nullptr;
}

// Reads only an attribute without a namespace; on absence returns false and leaves out untouched,
// otherwise converts the UTF-8 value to UTF-16 and frees libxml2's copy.
bool Attribute(xmlNodePtr node, const char* name, std::u16string* out) {
  xmlChar* value = xmlGetNoNsProp(node, BAD_CAST name);
  if (!value) return false;
  *out = Utf8ToUtf16(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return true;
}

}  // namespace

bool ReadRequest(const BYTE* data, size_t size, ParsedRequest* out) {
  *out = ParsedRequest{};
  if (!data) return false;
  // The text ends at its first zero unit; the record follows it.
  size_t units = size / 2, length = 0;
  // Units are read little-endian: bytes 0x41, 0x00 give u'A'. With an odd size the last byte is
  // never read because units is size / 2.
  auto unit = [&](size_t i) { return static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
  while (length < units && length <= kMaxRequestTextUnits && unit(length) != 0) ++length;
  // Fails when no zero unit lies inside the data or the text would exceed kMaxRequestTextUnits;
  // for example 10 bytes with no zero give length 5, equal to units.
  if (length >= units || length > kMaxRequestTextUnits) return false;
  out->xml.resize(length);
  for (size_t i = 0; i < length; ++i) out->xml[i] = unit(i);
  // The record begins right after the terminator: a 3-unit text in 20 bytes gives record at data +
  // 8 and recordSize 12, which may be zero.
  out->record = data + 2 * (length + 1);
  out->recordSize = size - 2 * (length + 1);
  // A request declares nothing: without a document type no entity can be defined or fetched.
  if (out->xml.find(u"<!") != std::u16string::npos) return false;
  std::string text = Utf16ToUtf8(out->xml);
  xmlInitParser();
  // NONET forbids network fetches; errors and warnings are not printed; NOBLANKS drops
  // whitespace-only text nodes.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", options));
  if (!doc) return false;
  xmlNodePtr root = xmlDocGetRootElement(doc.get());
  // The root must be asyncPrintUIRequest in a namespace exactly equal to the v1 namespace; a root
  // with no xmlns fails here.
  if (!NameIs(root, "asyncPrintUIRequest") || !root->ns || !root->ns->href) return false;
  if (Utf8ToUtf16(reinterpret_cast<const char*>(root->ns->href)) != ASYNC_PRINT_UI_REQUEST_NAMESPACE_V1) return false;
  // Null passes through each Child, so a missing v1, requestOpen or customData ends as null here.
  xmlNodePtr custom = Child(Child(Child(root, "v1"), "requestOpen"), "customData");
  if (!custom || !Attribute(custom, "dll", &out->dll) || !Attribute(custom, "entrypoint", &out->entryPoint)) {
    return false;
  }
  // bidi is optional: when absent out->bidi stays empty and the request still reads.
  Attribute(custom, "bidi", &out->bidi);
  return true;
}

// Accepts one name component only: no separators, drive colon or control units, not "." or "..",
// and at most 259 units.
bool IsBareFileName(std::u16string_view name) {
  if (name.empty() || name.size() > 259 || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':') return false;
  }
  return true;
}

// Only &, < and > are escaped, since the reply lands in element content; "<a&b>" becomes
// "&lt;a&amp;b&gt;".
std::u16string ReplyText(std::u16string_view reply) {
  std::u16string text = u"<?xml version=\"1.0\" ?><asyncPrintUIReply xmlns=\"" ASYNC_PRINT_UI_REQUEST_NAMESPACE_V1
                        u"\"><v1><requestOpen><CustomData>";
  for (char16_t c : reply) {
    switch (c) {
      case u'&': text += u"&amp;"; break;
      case u'<': text += u"&lt;"; break;
      case u'>': text += u"&gt;"; break;
      default: text += c;
    }
  }
  text += u"</CustomData></requestOpen></v1></asyncPrintUIReply>";
  return text;
}

}  // namespace platform::asyncui
