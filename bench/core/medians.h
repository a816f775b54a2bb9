#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Registers a case as every core benchmark runs it: repeated, reporting only the aggregates, in
// milliseconds of real time.
inline void RegisterCase(const std::string& name, std::function<void(benchmark::State&)> run,
                         int repetitions)
{
    benchmark::RegisterBenchmark(name.c_str(),
                                 [run = std::move(run)](benchmark::State& state) { run(state); })
        ->MinTime(0.1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// Keeps the median of every benchmark besides printing the usual report.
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

// Runs the registered cases with Google Benchmark's own report and returns each case's median in
// seconds, for the table each benchmark prints at the end; nothing when an argument is unknown.
inline std::optional<std::map<std::string, double>> RunForMedians(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return std::nullopt;
    }
    std::map<std::string, double> medians;
    MedianReporter reporter(medians);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return medians;
}

}  // namespace bench
