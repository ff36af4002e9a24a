#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// The console table, and each benchmark's real time kept by its function name (the median
// when it was repeated, else its one run), so that a program can print its comparisons after
// the table.
class TimeKeepingReporter : public benchmark::ConsoleReporter {
public:
    TimeKeepingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) {
                continue;
            }
            const std::string name = r.run_name.function_name;
            const bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate && r.aggregate_name != "median") {
                continue;
            }
            if (!aggregate && medians_.count(name)) {
                continue;
            }
            (aggregate ? medians_ : singles_)[name] = r.GetAdjustedRealTime();
            kept(r);
        }
    }

protected:
    // Each run whose time was kept, for the counters a program wants besides.
    virtual void kept(const Run&) {}

    // The kept time of a benchmark, 0 when it did not run.
    double time(const std::string& name) const {
        if (auto it = medians_.find(name); it != medians_.end()) {
            return it->second;
        }
        if (auto it = singles_.find(name); it != singles_.end()) {
            return it->second;
        }
        return 0;
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> singles_;
};

} // namespace bench
