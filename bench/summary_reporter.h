// A console reporter that also keeps each benchmark's CPU seconds per
// iteration, for the summary lines a bench prints after its table. With
// repetitions the median stands for the benchmark, whether or not the runs
// themselves are reported (--benchmark_report_aggregates_only), so a summary
// line never loses its figures to the reporter's flags.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class summary_reporter_t : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const std::string name = r.run_name.str();
      const double s = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      // Under the full name ("fft/6") and under the name without arguments.
      seconds[name] = s;
      seconds[name.substr(0, name.find('/'))] = s;
    }
  }
  bool has(const std::string& name) const { return seconds.count(name) != 0; }
  std::map<std::string, double> seconds;
};
