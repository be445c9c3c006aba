#pragma once

#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The console report, then the benchmark's own comparison of the medians of one counter (by
// benchmark function name) once every run is in.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    using Medians = std::map<std::string, double>;

    MedianReporter(std::string counter, std::function<void(Medians &)> compare)
        : m_counter(std::move(counter)), m_compare(std::move(compare))
    {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[run.run_name.function_name] = run.counters.at(m_counter).value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        m_compare(m_medians);
    }

private:
    std::string m_counter;
    std::function<void(Medians &)> m_compare;
    Medians m_medians;
};

// Runs the benchmarks with their repetitions interleaved, so that load on the machine hits each alike.
inline int runInterleaved(int argc, char **argv, benchmark::BenchmarkReporter &reporter)
{
    std::vector<char *> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    argc = int(args.size());
    benchmark::Initialize(&argc, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
