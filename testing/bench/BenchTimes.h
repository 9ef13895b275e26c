// Shared by the benchmark programs: the console report that also keeps each benchmark's time, so
// that a program can print its ratios to the peer of the same run after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace qxbench {

// Which runs are kept: the median of repetitions, or each plain run (the last of a name wins).
enum class KeptRuns { kMedian, kIterations };
// Which time is kept: CPU time of the measuring thread, or real time.
enum class KeptClock { kCpu, kReal };

// The console report, keeping each benchmark's time per iteration (in the benchmark's own unit)
// by function name and arguments ("recorded:1", "shape:0/count:16000"; empty without arguments).
// Runs that failed or made no iteration are not kept.
class TimeKeeper : public benchmark::ConsoleReporter {
 public:
  TimeKeeper(KeptRuns runs, KeptClock clock) : m_runs(runs), m_clock(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      bool wanted = m_runs == KeptRuns::kMedian ? run.aggregate_name == "median"
                                                : run.run_type == Run::RT_Iteration && run.iterations > 0;
      if (!wanted || run.error_occurred) continue;
      m_times[run.run_name.function_name][run.run_name.args] =
          m_clock == KeptClock::kCpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The kept time of the benchmark, 0 when it did not run (a filter left it out, or it failed).
  double Time(const std::string& function, const std::string& args = "") const {
    auto byName = m_times.find(function);
    if (byName == m_times.end()) return 0.0;
    auto byArgs = byName->second.find(args);
    return byArgs == byName->second.end() ? 0.0 : byArgs->second;
  }
  // The kept times of the benchmarks without arguments, by function name.
  std::map<std::string, double> Times() const {
    std::map<std::string, double> times;
    for (const auto& [function, byArgs] : m_times) {
      auto plain = byArgs.find("");
      if (plain != byArgs.end()) times[function] = plain->second;
    }
    return times;
  }

 private:
  KeptRuns m_runs;
  KeptClock m_clock;
  std::map<std::string, std::map<std::string, double>> m_times;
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

}  // namespace qxbench
