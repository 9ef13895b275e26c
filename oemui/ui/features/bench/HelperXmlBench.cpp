// CHelperXmlDocument::Load of the inkjet's helper XML with all its selections (file read, parse,
// whitespace removal and bounds, the component and every section through the platform's DOM),
// next to libxml2 reading the same file and evaluating the same selections as XPath directly.
// Prints the ratio of their median CPU times at the end.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "BenchTimes.h"
#include "CHelperXmlRules.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

std::string FixturePath() {
  const char* source = std::getenv("QX_SOURCE_DIR");
  return std::string(source ? source : ".") + "/testing/printing/qxinkjet.xml";
}

struct Bench {
  std::unique_ptr<platform::testing::TempMachine> machine;
};

Bench& Setup() {
  static Bench* bench = [] {
    auto* b = new Bench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    std::ifstream in(FixturePath(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
      std::fprintf(stderr, "no fixture at %s (set QX_SOURCE_DIR)\n", FixturePath().c_str());
      std::abort();
    }
    HANDLE file = CreateFileW(u"C:\\qxinkjet.xml", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return b;
  }();
  return *bench;
}

void BM_HelperXmlLoad(benchmark::State& state) {
  Setup();
  CHelperXmlRules rules;
  for (auto _ : state) {
    int loaded = rules.Load(u"C:\\qxinkjet.xml");
    if (!loaded) state.SkipWithError("the helper XML did not load");
    benchmark::DoNotOptimize(loaded);
  }
}

// The selections Load makes, as libxml2 evaluates them (the component's case-blind name test
// written in XPath 1.0).
const char* const kSections[] = {
    "//helper/events/event",          "//helper/features/feature",          "//helper/macros/macro",
    "//helper/presets/preset",        "//helper/presets/presetenglish",     "//helper/presets/presetenglish",
    "//helper/JobUIEventInfo/JobUIEvent", "//helper/BorderlessSettings/Borderless", "//helper/macros/macro",
    "//helper/DocUISettings/DocSetting", "//helper/PmlOIDs/pmldata",        "//helper/DeviceSettings/englishsetting",
    "//helper/DeviceSettings/englishsetting", "//helper/ZRNRollSheetData", "//helper/ZRNDeviceSetting/RollWidth",
    "//helper/ZRNDeviceSetting/RollType", "//helper/groups/group"};

void BM_Libxml2Direct(benchmark::State& state) {
  std::string path = FixturePath();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    xmlXPathContextPtr xpath = xmlXPathNewContext(doc);
    xpath->node = reinterpret_cast<xmlNodePtr>(doc);
    xmlXPathObjectPtr component = xmlXPathEvalExpression(
        BAD_CAST "device/software/component[name[translate(normalize-space(.),'ABCDEFGHIJKLMNOPQRSTUVWXYZ',"
                 "'abcdefghijklmnopqrstuvwxyz')='tarvo']]",
        xpath);
    if (component && component->nodesetval && component->nodesetval->nodeNr > 0) {
      xpath->node = component->nodesetval->nodeTab[0];
      for (const char* section : kSections) {
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST section, xpath);
        benchmark::DoNotOptimize(result);
        xmlXPathFreeObject(result);
      }
    } else {
      state.SkipWithError("libxml2 found no component");
    }
    xmlXPathFreeObject(component);
    xmlXPathFreeContext(xpath);
    xmlFreeDoc(doc);
  }
}

// CPU time, medians of seven repetitions: the machine is shared, so wall time and single runs vary.
BENCHMARK(BM_HelperXmlLoad)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_Libxml2Direct)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  qxbench::TimeKeeper reporter(qxbench::KeptRuns::kMedian, qxbench::KeptClock::kCpu);
  if (!qxbench::RunBenchmarks(argc, argv, reporter)) return 1;
  if (double ratio = qxbench::Ratio(reporter.Time("BM_HelperXmlLoad"), reporter.Time("BM_Libxml2Direct"))) {
    std::printf("CHelperXmlDocument::Load / libxml2 directly: %.2f (target at most 1.50)\n", ratio);
  }
  return 0;
}
