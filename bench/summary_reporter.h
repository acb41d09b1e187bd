// A console reporter that also keeps each benchmark's seconds per iteration,
// for the summary lines a bench prints after its table.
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
      const std::string name = r.benchmark_name();
      const double s = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      // Under the full name ("fft/6") and under the name without arguments.
      seconds[name] = s;
      seconds[name.substr(0, name.find('/'))] = s;
    }
  }
  bool has(const std::string& name) const { return seconds.count(name) != 0; }
  std::map<std::string, double> seconds;
};
