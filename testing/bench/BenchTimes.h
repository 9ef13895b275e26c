// Shared by the benchmark programs: the console report that also keeps each benchmark's times, so
// that a program can print its ratios to the peer of the same run after the table, each as the
// median, minimum and maximum over the repetitions.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qxbench {

// Which runs are kept: the median of repetitions, or each plain run (every repetition).
enum class KeptRuns { kMedian, kIterations };
// Which time is kept: CPU time of the measuring thread, or real time.
enum class KeptClock { kCpu, kReal };

// The middle value of `values` (the mean of the two middle ones for an even count); 0 when empty.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The console report, keeping each benchmark's times per iteration (in the benchmark's own unit)
// by function name and arguments ("recorded:1", "shape:0/count:16000"; empty without arguments):
// with kMedian the median aggregate, with kIterations every repetition in the order run. Runs that
// failed or made no iteration are not kept.
class TimeKeeper : public benchmark::ConsoleReporter {
 public:
  TimeKeeper(KeptRuns runs, KeptClock clock) : m_runs(runs), m_clock(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      bool wanted = m_runs == KeptRuns::kMedian ? run.aggregate_name == "median"
                                                : run.run_type == Run::RT_Iteration && run.iterations > 0;
      if (!wanted || run.error_occurred) continue;
      m_times[run.run_name.function_name][run.run_name.args].push_back(
          m_clock == KeptClock::kCpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The kept time of the benchmark (the median of its repetitions), 0 when it did not run (a
  // filter left it out, or it failed).
  double Time(const std::string& function, const std::string& args = "") const { return Median(Runs(function, args)); }
  // Every kept time of the benchmark, one a repetition; empty when it did not run.
  std::vector<double> Runs(const std::string& function, const std::string& args = "") const {
    auto byName = m_times.find(function);
    if (byName == m_times.end()) return {};
    auto byArgs = byName->second.find(args);
    return byArgs == byName->second.end() ? std::vector<double>{} : byArgs->second;
  }
  // The kept times (medians) of the benchmarks without arguments, by function name.
  std::map<std::string, double> Times() const {
    std::map<std::string, double> times;
    for (const auto& [function, byArgs] : m_times) {
      auto plain = byArgs.find("");
      if (plain != byArgs.end()) times[function] = Median(plain->second);
    }
    return times;
  }

 private:
  KeptRuns m_runs;
  KeptClock m_clock;
  std::map<std::string, std::map<std::string, std::vector<double>>> m_times;
};

// Runs the registered benchmarks with `keeper` as the console report; false (nothing run) when the
// arguments are not understood.
inline bool RunBenchmarks(int argc, char** argv, TimeKeeper& keeper) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  benchmark::Shutdown();
  return true;
}

// a / b, or 0 when either did not run.
inline double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; }

// The ratios of a subject to its peer, repetition by repetition (the n-th run of each); with a
// single peer run every subject run is set against it. Median, minimum, maximum and the count
// of ratios; all 0 when either did not run.
struct RatioSpread {
  double median = 0, minimum = 0, maximum = 0;
  size_t count = 0;
};
inline RatioSpread Spread(const std::vector<double>& subject, const std::vector<double>& peer) {
  std::vector<double> ratios;
  for (size_t i = 0; i < subject.size(); ++i) {
    const size_t j = peer.size() == 1 ? 0 : i;
    if (j >= peer.size()) break;
    if (double r = Ratio(subject[i], peer[j]); r > 0) ratios.push_back(r);
  }
  RatioSpread spread;
  if (ratios.empty()) return spread;
  spread.median = Median(ratios);
  spread.minimum = *std::min_element(ratios.begin(), ratios.end());
  spread.maximum = *std::max_element(ratios.begin(), ratios.end());
  spread.count = ratios.size();
  return spread;
}
inline RatioSpread Spread(const TimeKeeper& keeper, const std::string& subject, const std::string& peer,
                          const std::string& subjectArgs = "", const std::string& peerArgs = "") {
  return Spread(keeper.Runs(subject, subjectArgs), keeper.Runs(peer, peerArgs));
}

// The one report line of a ratio: "<label>: 2.41 x (min 2.10, max 2.90, 5 runs)" and the target
// when one is given (> 0); nothing when either did not run. Returns the median.
inline double PrintRatio(const char* label, const RatioSpread& spread, double target = 0) {
  if (spread.count == 0) return 0.0;
  std::printf("%s: %.2f x (min %.2f, max %.2f, %zu run%s)", label, spread.median, spread.minimum, spread.maximum,
              spread.count, spread.count == 1 ? "" : "s");
  if (target > 0) std::printf(" (target at most %.2f x)", target);
  std::printf("\n");
  return spread.median;
}

}  // namespace qxbench
