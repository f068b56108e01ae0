#pragma once

// What every benchmark here shares: a reporter that keeps each benchmark's
// mean time per iteration, so a run can print its ratios against a reference
// measured in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace velna::bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (!r.error_occurred && r.iterations > 0) {
                const double n = static_cast<double>(r.iterations);
                wall_[r.benchmark_name()] = r.real_accumulated_time / n;
                cpu_[r.benchmark_name()] = r.cpu_accumulated_time / n;
            }
        }
    }

    // Mean seconds per iteration of the benchmark whose name starts with
    // `prefix` (arguments follow the name); 0 when it did not run.
    double wall(const std::string& prefix) const { return find(wall_, prefix); }
    double cpu(const std::string& prefix) const { return find(cpu_, prefix); }

  private:
    static double find(const std::map<std::string, double>& table, const std::string& prefix) {
        const auto it = std::find_if(table.begin(), table.end(), [&](const auto& entry) {
            return entry.first == prefix || entry.first.rfind(prefix + "/", 0) == 0;
        });
        return it == table.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> wall_;
    std::map<std::string, double> cpu_;
};

}  // namespace velna::bench
