// Fuzzing entry for the XML DOM's parser: parse, select and read back what was accepted.
#include "XmlDomFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "XmlDomTree.h"
#include "XmlPattern.h"

namespace {

// Aborting makes the fuzzing engine record the input as a crash, with the broken rule printed
// first.
[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "XML DOM contract broken: %s\n", what);
  abort();
}

}  // namespace

int XmlDomFuzzOne(const uint8_t* data, size_t size) {
  using namespace platform::com;
  XmlLoadError error = XmlLoadError::None;
  XmlTreeRef tree = ParseXmlDocument(std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (!tree) {
    // Each failure path of ParseXmlDocument sets a reason before returning null, so None with no
    // tree breaks that rule.
    if (error == XmlLoadError::None) Fail("a failed load without its reason");
    return 0;
  }
  std::vector<xmlNodePtr> nodes;
  // From the document node, "//node()" gives every element, text and other child node, but no
  // attribute, so attributes are left out of the count.
  if (!tree->Select(reinterpret_cast<xmlNodePtr>(tree->Doc()), "//node()", nodes)) Fail("no node set");
  if (nodes.size() > kMaxXmlNodes) Fail("more nodes than the bound");
  size_t textBytes = 0;
  for (xmlNodePtr node : nodes) {
    if (node->type == XML_ENTITY_REF_NODE) Fail("an entity reference left unexpanded");
    // NodeText trims blanks at both ends, so an empty result means a whitespace-only node that
    // pruning should have removed.
    if (node->type == XML_TEXT_NODE && NodeText(node).empty()) Fail("a whitespace-only text node");
    if (node->type == XML_TEXT_NODE) textBytes += NodeText(node).size();
    size_t depth = 0;
    // Counts element ancestors only, as the pruning walk does: an element with 128 of them fails.
    for (xmlNodePtr up = node->parent; up && up->type == XML_ELEMENT_NODE; up = up->parent) ++depth;
    if (node->type == XML_ELEMENT_NODE && depth >= kMaxXmlDepth) Fail("deeper than the bound");
  }
  if (textBytes > kMaxXmlTextBytes) Fail("more text than the bound");
  // The patterns must translate and select on any accepted tree; a selection matching nothing
  // still succeeds.
  for (const char* pattern : {"//helper/events/event", "device/software/component[name $ieq$ \"Tarvo\"]",
                              "//events/event", "//*[name $ieq$ 'x']/name"}) {
    auto xpath = TranslatePattern(pattern);
    if (!xpath || !tree->Select(xmlDocGetRootElement(tree->Doc()), *xpath, nodes)) {
      Fail("a selection the DOM offers failed");
    }
    for (xmlNodePtr node : nodes) NodeText(node);
  }
  return 0;
}
