#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// Keeps the median of every benchmark besides printing the usual report, for the table of
// medians each benchmark prints at the end.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    explicit MedianReporter(std::map<std::string, double>& medians) : medians_(medians) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                medians_[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, double>& medians_;
};

}  // namespace bench
