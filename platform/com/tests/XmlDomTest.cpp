// Tests of the XML DOM: loading files of the machine, selections in the pattern language, node
// navigation and texts, whitespace, and the files it refuses (malformed, beyond its bounds, hostile).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XmlPattern.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/XmlDom.h"
#include "platform/testing/TempMachine.h"

namespace {

// Releases a COM pointer at the end of a scope.
template <class T>
struct Ref {
  // The owned pointer. Tests also read and write p directly, for example to release the document
  // early and set it to null so that no second Release happens.
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p) p->Release();
  }
  // Hands out the address of p, so a Ref can stand where a COM out-parameter T** is expected.
  // Whatever p already holds is not released first. A Ref that receives an object a second time
  // therefore loses its hold on the first one without a Release. The tests pass a Ref twice only
  // to calls that return no object (beyond, bad).
  T** operator&() { return &p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// Owns a BSTR made from a UTF-16 literal and frees it at the end of its scope. The implicit
// conversion lets a temporary Bstr(u"...") be passed straight to selectNodes and similar calls.
// The temporary lives until the end of the full expression, so the callee sees an allocated
// string.
struct Bstr {
  BSTR b;
  explicit Bstr(const char16_t* text) : b(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(b); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return b; }
};

// Creates or truncates the file and writes all bytes in one WriteFile call. The ASSERTs inside
// return only from this helper, not from the calling test. A failed write shows up as a failure
// here, and the test then goes on to its own checks.
void WriteMachineFile(const char16_t* path, const std::string& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

// Copies the node's text into a std::u16string and frees the BSTR. SysStringLen takes the length
// from the BSTR rather than from a terminator. A call that does not return S_OK yields "(failed)",
// which then shows in the failing expectation instead of dereferencing null.
std::u16string Text(IXMLDOMNode* node) {
  BSTR text = nullptr;
  if (node->get_text(&text) != S_OK) return u"(failed)";
  std::u16string result(text, SysStringLen(text));
  SysFreeString(text);
  return result;
}

// Same pattern as Text, for the node name: "#text" for text nodes, the tag for elements.
std::u16string Name(IXMLDOMNode* node) {
  BSTR name = nullptr;
  if (node->get_nodeName(&name) != S_OK) return u"(failed)";
  std::u16string result(name, SysStringLen(name));
  SysFreeString(name);
  return result;
}

// Number of nodes the pattern selects below from. 0 means a valid pattern with no match. -1 means
// selectNodes refused the pattern, or get_length left length unset.
LONG Count(IXMLDOMNode* from, const char16_t* pattern) {
  Ref<IXMLDOMNodeList> list;
  if (from->selectNodes(Bstr(pattern), &list) != S_OK) return -1;
  LONG length = -1;
  list->get_length(&length);
  return length;
}

// Shared document for the tests. The second component's name has surrounding blanks and capitals
// for the $ieq$ checks. The switch has two cases, the second with its name inside a group, so
// case//name finds two names. The second subgroup name mixes an entity with a CDATA section and
// carries a type attribute.
const char kHelperXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<device>\n"
    "  <software>\n"
    "    <component><name>Other</name></component>\n"
    "    <component>\n"
    "      <name>  TARVO </name>\n"
    "      <helper>\n"
    "        <events>\n"
    "          <event><name>DMCInstallTime</name><macro_name>m1</macro_name></event>\n"
    "          <event><name>DMCUpgradeTime</name></event>\n"
    "        </events>\n"
    "        <macros>\n"
    "          <macro>\n"
    "            <name>m1</name>\n"
    "            <switch><name>MediaType</name>\n"
    "              <case><name>Plain</name><disable>Duplex</disable></case>\n"
    "              <case><group><name>Glossy</name></group></case>\n"
    "            </switch>\n"
    "          </macro>\n"
    "        </macros>\n"
    "        <groups><group><groupname>PaperSize</groupname>\n"
    "          <subgroup><name type=\"All\">Letter</name><name type=\"Large\">A3 &amp; <![CDATA[more]]></name></subgroup>\n"
    "        </group></groups>\n"
    "      </helper>\n"
    "    </component>\n"
    "  </software>\n"
    "</device>\n";

// Each test gets its own apartment, document and TempMachine. SetUp asserts S_OK from
// CoInitializeEx, so it also fails if an earlier test left COM initialized on this thread.
class XmlDomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                               reinterpret_cast<void**>(&m_doc.p)),
              S_OK);
  }
  // The document is released before CoUninitialize ends the apartment. A test that already
  // released m_doc has set p to null, so it is skipped here.
  void TearDown() override {
    if (m_doc.p) m_doc.p->Release();
    m_doc.p = nullptr;
    CoUninitialize();
  }

  // Wraps the path in a VT_BSTR VARIANT for load; VariantClear then frees the BSTR. The HRESULT
  // and *ok are returned separately because the tests check both: a refused or missing file gives
  // S_FALSE with ok false.
  HRESULT Load(const char16_t* path, VARIANT_BOOL* ok) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(path);
    HRESULT hr = m_doc->load(source, ok);
    VariantClear(&source);
    return hr;
  }

  platform::testing::TempMachine m_machine;
  Ref<IXMLDOMDocument> m_doc;
};

TEST_F(XmlDomTest, SelectionsNavigationAndTextsOfAHelperFile) {
  WriteMachineFile(u"C:\\helper.xml", kHelperXml);
  VARIANT_BOOL ok = VARIANT_FALSE;
  // The file was written as C:\helper.xml. Loading c:\HELPER.XML checks that the path is matched
  // without regard to case.
  ASSERT_EQ(Load(u"c:\\HELPER.XML", &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);

  // The component by its name, without regard to case or surrounding blanks.
  Ref<IXMLDOMNode> component;
  // $ieq$ compares after trimming and folding case, so "  TARVO " matches "Tarvo". Below, "Tarv"
  // is only a prefix and must give S_FALSE with a null node.
  ASSERT_EQ(m_doc->selectSingleNode(Bstr(u"device/software/component[name $ieq$ \"Tarvo\"]"), &component), S_OK);
  EXPECT_EQ(Name(component.p), u"component");
  Ref<IXMLDOMNode> none;
  EXPECT_EQ(m_doc->selectSingleNode(Bstr(u"device/software/component[name $ieq$ \"Tarv\"]"), &none), S_FALSE);
  EXPECT_EQ(none.p, nullptr);

  // Absolute paths from a node; relative child paths; the "%s//%s" form below a switch.
  EXPECT_EQ(Count(component.p, u"//helper/events/event"), 2);
  // A path that matches nothing gives a count of 0, not an error.
  EXPECT_EQ(Count(component.p, u"//helper/presets/presetenglish"), 0);
  Ref<IXMLDOMNode> sw;
  ASSERT_EQ(component->selectSingleNode(Bstr(u"//helper/macros/macro/switch"), &sw), S_OK);
  EXPECT_EQ(Count(sw.p, u"case"), 2);
  Ref<IXMLDOMNodeList> names;
  // Names below the cases, in document order: Plain's name directly, then Glossy's inside group.
  // disable is not a name, so there are exactly two.
  ASSERT_EQ(sw->selectNodes(Bstr(u"case//name"), &names), S_OK);
  LONG length = 0;
  ASSERT_EQ(names->get_length(&length), S_OK);
  ASSERT_EQ(length, 2);
  Ref<IXMLDOMNode> glossy;
  ASSERT_EQ(names->get_item(1, &glossy), S_OK);
  EXPECT_EQ(Text(glossy.p), u"Glossy");
  Ref<IXMLDOMNode> glossyParent;
  ASSERT_EQ(glossy->get_parentNode(&glossyParent), S_OK);
  EXPECT_EQ(Name(glossyParent.p), u"group");
  Ref<IXMLDOMNode> beyond;
  // An index past the end, or a negative one, gives S_FALSE rather than an error.
  EXPECT_EQ(names->get_item(2, &beyond), S_FALSE);
  EXPECT_EQ(names->get_item(-1, &beyond), S_FALSE);

  // nextNode walks once to the end; reset starts again.
  Ref<IXMLDOMNode> a, b, c, again;
  // The get_item calls above do not move the nextNode cursor, so the walk starts at the first
  // name.
  EXPECT_EQ(names->nextNode(&a), S_OK);
  EXPECT_EQ(names->nextNode(&b), S_OK);
  EXPECT_EQ(names->nextNode(&c), S_FALSE);
  EXPECT_EQ(c.p, nullptr);
  EXPECT_EQ(names->reset(), S_OK);
  ASSERT_EQ(names->nextNode(&again), S_OK);
  EXPECT_EQ(Text(again.p), u"Plain");

  // Whitespace-only text is no node: the first child of the switch is its name element, and the
  // switch's text is all its descendant text.
  Ref<IXMLDOMNode> first, second;
  ASSERT_EQ(sw->get_firstChild(&first), S_OK);
  EXPECT_EQ(Name(first.p), u"name");
  EXPECT_EQ(Text(first.p), u"MediaType");
  ASSERT_EQ(first->get_nextSibling(&second), S_OK);
  EXPECT_EQ(Name(second.p), u"case");
  EXPECT_EQ(Text(sw.p), u"MediaTypePlainDuplexGlossy");
  Ref<IXMLDOMNodeList> children;
  ASSERT_EQ(sw->get_childNodes(&children), S_OK);
  ASSERT_EQ(children->get_length(&length), S_OK);
  // name plus the two cases. The whitespace between them adds no text nodes, which is also why the
  // switch's text is MediaTypePlainDuplexGlossy with no newlines.
  EXPECT_EQ(length, 3);
  Ref<IXMLDOMNode> nameText, afterText;
  ASSERT_EQ(first->get_firstChild(&nameText), S_OK);
  EXPECT_EQ(Name(nameText.p), u"#text");
  // The name element's text is a single text node, so that node has no next sibling.
  EXPECT_EQ(nameText->get_nextSibling(&afterText), S_FALSE);

  // Attributes, entities and character data in texts.
  Ref<IXMLDOMNodeList> paperNames;
  ASSERT_EQ(component->selectNodes(Bstr(u"//helper/groups/group/subgroup/name"), &paperNames), S_OK);
  Ref<IXMLDOMNode> a3;
  ASSERT_EQ(paperNames->get_item(1, &a3), S_OK);
  // &amp; becomes & and the CDATA section's content is joined into the same text.
  EXPECT_EQ(Text(a3.p), u"A3 & more");
  Ref<IXMLDOMNamedNodeMap> attributes;
  ASSERT_EQ(a3->get_attributes(&attributes), S_OK);
  Ref<IXMLDOMNode> type, missing;
  ASSERT_EQ(attributes->getNamedItem(Bstr(u"type"), &type), S_OK);
  EXPECT_EQ(Text(type.p), u"Large");
  // Attribute lookup is case-sensitive: Type does not find type.
  EXPECT_EQ(attributes->getNamedItem(Bstr(u"Type"), &missing), S_FALSE);
  DOMNodeType kind = NODE_INVALID;
  ASSERT_EQ(type->get_nodeType(&kind), S_OK);
  EXPECT_EQ(kind, NODE_ATTRIBUTE);

  // Element names are matched exactly; a malformed pattern is an error.
  EXPECT_EQ(Count(component.p, u"//Helper/events/event"), 0);
  Ref<IXMLDOMNodeList> bad;
  // $eq$ is not an operator the pattern language translates (only $ieq$ is; see the XmlPatternTest
  // cases), so the whole selection fails with E_FAIL. An unclosed bracket fails the same way and
  // leaves the out-parameter null.
  EXPECT_EQ(component->selectNodes(Bstr(u"//helper/events[name $eq$ \"x\"]"), &bad), E_FAIL);
  EXPECT_EQ(component->selectNodes(Bstr(u"//helper/events["), &bad), E_FAIL);
  EXPECT_EQ(bad.p, nullptr);

  // Nodes keep their document after it loads another (here: fails to load) and is released.
  ASSERT_EQ(Load(u"C:\\missing.xml", &ok), S_FALSE);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(Count(m_doc.p, u"//event"), 0);
  m_doc.p->Release();
  m_doc.p = nullptr;
  EXPECT_EQ(Text(glossy.p), u"Glossy");
  EXPECT_EQ(Count(component.p, u"//helper/events/event"), 2);
}

TEST_F(XmlDomTest, OnlyTheDocumentAnswersTheDocumentInterface) {
  WriteMachineFile(u"C:\\a.xml", "<a><b/></a>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(Load(u"C:\\a.xml", &ok), S_OK);
  Ref<IXMLDOMNode> b;
  ASSERT_EQ(m_doc->selectSingleNode(Bstr(u"a/b"), &b), S_OK);
  Ref<IXMLDOMDocument> asDocument;
  EXPECT_EQ(b->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(&asDocument)), E_NOINTERFACE);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  // load accepts only a string source; a VT_I4 VARIANT gives E_INVALIDARG.
  EXPECT_EQ(m_doc->load(number, &ok), E_INVALIDARG);
  IUnknown* aggregated = nullptr;
  // Passing an outer unknown asks for aggregation, which the document class refuses.
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, reinterpret_cast<IUnknown*>(m_doc.p), CLSCTX_INPROC_SERVER,
                             IID_IUnknown, reinterpret_cast<void**>(&aggregated)),
            CLASS_E_NOAGGREGATION);
}

// name becomes the suffix of each instantiated test's name, so it holds only letters.
struct RefusedFile {
  const char* name;
  std::string bytes;
};

// depth nested a elements; for example, Deep(2) is <a><a></a></a>. Deep(129) is refused and
// Deep(128) loads, which pins the nesting bound at 128.
std::string Deep(size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += "<a>";
  for (size_t i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// Each entity lN is ten references to l(N-1), and l0 is 30 characters. The text of l<levels> would
// therefore be 30 * 10^levels characters: 30,000,000 for Laughs(6) and 30,000,000,000 for
// Laughs(9). Only the declarations are written; that size is reached only by expanding them.
std::string Laughs(int levels) {
  std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY l0 \"lollollollollollollollollollol\">\n";
  for (int i = 1; i <= levels; ++i) {
    text += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) text += "&l" + std::to_string(i - 1) + ";";
    text += "\">\n";
  }
  return text + "]>\n<lolz>&l" + std::to_string(levels) + ";</lolz>\n";
}

class XmlDomRefusedTest : public XmlDomTest, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(XmlDomRefusedTest, FailsToLoadAndLeavesAnEmptyDocument) {
  WriteMachineFile(u"C:\\secret.txt", "<leak>secret</leak>");
  WriteMachineFile(u"C:\\good.xml", "<root><event/></root>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(Load(u"C:\\good.xml", &ok), S_OK);
  WriteMachineFile(u"C:\\refused.xml", GetParam().bytes);
  ok = VARIANT_TRUE;
  EXPECT_EQ(Load(u"C:\\refused.xml", &ok), S_FALSE);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(Count(m_doc.p, u"//*"), 0);
}

// TooLarge holds 16u << 20 = 16,777,216 characters of text. ExternalParameterEntity points at port
// 9 on the loopback address; the load must be refused rather than fetch it.
INSTANTIATE_TEST_SUITE_P(
    Files, XmlDomRefusedTest,
    ::testing::Values(
        RefusedFile{"Empty", ""}, RefusedFile{"Unclosed", "<a><b></a>"},
        RefusedFile{"TwoRoots", "<a/><b/>"}, RefusedFile{"TextOnly", "just text"},
        RefusedFile{"TooDeep", Deep(129)},
        RefusedFile{"TooLarge", "<a>" + std::string(16u << 20, 'x') + "</a>"},
        RefusedFile{"BillionLaughs", Laughs(9)},
        RefusedFile{"ExpansionBeyondTheTextBound", Laughs(6) + std::string()},
        RefusedFile{"ExternalEntity",
                    "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///C:/secret.txt\">]><a>&e;</a>"},
        RefusedFile{"ExternalEntityByPath", "<!DOCTYPE a [<!ENTITY e SYSTEM \"secret.txt\">]><a>&e;</a>"},
        RefusedFile{"ExternalParameterEntity",
                    "<!DOCTYPE a [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/x.dtd\"> %p;]><a/>"},
        RefusedFile{"UndeclaredEntity", "<a>&nothere;</a>"}),
    [](const ::testing::TestParamInfo<RefusedFile>& info) { return std::string(info.param.name); });

TEST_F(XmlDomTest, DepthAtTheBoundAndAnExternalDtdThatIsNotFetched) {
  WriteMachineFile(u"C:\\deep.xml", Deep(128));
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(Load(u"C:\\deep.xml", &ok), S_OK);
  // All 128 nested elements load, and //a selects every one of them.
  EXPECT_EQ(Count(m_doc.p, u"//a"), 128);
  // A DOCTYPE naming an outside DTD loads; the DTD is not read, so its defaults do not apply.
  WriteMachineFile(u"C:\\dtd.dtd", "<!ATTLIST a type CDATA \"fromdtd\">");
  WriteMachineFile(u"C:\\withdtd.xml", "<!DOCTYPE a SYSTEM \"dtd.dtd\"><a/>");
  EXPECT_EQ(Load(u"C:\\withdtd.xml", &ok), S_OK);
  // a[@type] would match only if the DTD's default attribute value had been applied.
  EXPECT_EQ(Count(m_doc.p, u"a[@type]"), 0);
  // Not a file of the machine: nothing is fetched.
  EXPECT_EQ(Load(u"http://127.0.0.1:9/helper.xml", &ok), S_FALSE);
  EXPECT_EQ(Load(u"\\\\server\\share\\helper.xml", &ok), S_FALSE);
}

struct PatternCase {
  const char* name;
  const char* pattern;
  const char* xpath;  // null: no translation
};

class XmlPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(XmlPatternTest, Translates) {
  auto result = platform::com::TranslatePattern(GetParam().pattern);
  if (!GetParam().xpath) {
    // gtest evaluates the streamed message only when the expectation fails, that is, only when
    // result has a value. So *result is never taken on an empty optional.
    EXPECT_FALSE(result.has_value()) << *result;
  } else {
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, GetParam().xpath);
  }
}

// XPath that trims and collapses whitespace, then lower-cases A to Z; for example, "  TARVO "
// becomes "tarvo". Both sides of an $ieq$ are wrapped in it, and the pieces are joined by
// string-literal concatenation.
#define FOLD(x) "translate(normalize-space(" x "),'ABCDEFGHIJKLMNOPQRSTUVWXYZ','abcdefghijklmnopqrstuvwxyz')"

// When the left operand is a path and the right one a literal (IeqLiteral, DollarInLiteral), the
// path becomes an inner predicate on the context node. When both are paths (IeqPaths), each is
// folded as it stands. Dollar signs inside quotes are text, not an operator. Other operators, a
// second operator, an operator outside brackets, unbalanced brackets or quotes, and an empty
// operand have no translation.
INSTANTIATE_TEST_SUITE_P(
    Patterns, XmlPatternTest,
    ::testing::Values(
        PatternCase{"Absolute", "//helper/events/event", "//helper/events/event"},
        PatternCase{"Relative", "case//name", "case//name"},
        PatternCase{"IeqLiteral", "a/b[name $ieq$ \"Tarvo\"]", "a/b[name[" FOLD(".") "=" FOLD("\"Tarvo\"") "]]"},
        PatternCase{"IeqSelf", "name[. $ieq$ 'x']", "name[" FOLD(".") "=" FOLD("'x'") "]"},
        PatternCase{"IeqPaths", "a[b $ieq$ c]", "a[" FOLD("b") "=" FOLD("c") "]"},
        PatternCase{"DollarInLiteral", "a[b $ieq$ \"$x$\"]", "a[b[" FOLD(".") "=" FOLD("\"$x$\"") "]]"},
        PatternCase{"PlainPredicate", "a[@type='All']", "a[@type='All']"},
        PatternCase{"OtherOperator", "a[b $ne$ 'x']", nullptr},
        PatternCase{"TwoOperators", "a[b $ieq$ 'x' $ieq$ 'y']", nullptr},
        PatternCase{"OperatorOutside", "a $ieq$ 'x'", nullptr},
        PatternCase{"Unclosed", "a[b", nullptr}, PatternCase{"StrayClose", "a]", nullptr},
        PatternCase{"OpenQuote", "a['b]", nullptr}, PatternCase{"EmptyOperand", "a[ $ieq$ 'x']", nullptr}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

}  // namespace
