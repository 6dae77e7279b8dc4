// The console table of a benchmark run, keeping each run's time per operation so that a program
// can print its ratios to its peers after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions the median stands for the run; otherwise the run itself.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || !(median || run.run_type == Run::RT_Iteration))
                continue;
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end() && items->second.value > 0)
                _nanoseconds[run.run_name.str()] = 1e9 / items->second.value;
            for (const auto &counter : run.counters)
                _counters[run.run_name.str() + "#" + counter.first] = counter.second.value;
        }
    }

    // Nanoseconds per operation of the named run, or 0 where it did not run or failed.
    double nanoseconds(const std::string &run_name) const
    {
        auto it = _nanoseconds.find(run_name);
        return it == _nanoseconds.end() ? 0.0 : it->second;
    }

    // The named counter of the named run (its median with repetitions), or 0.
    double counter(const std::string &run_name, const std::string &counter_name) const
    {
        auto it = _counters.find(run_name + "#" + counter_name);
        return it == _counters.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> _nanoseconds;
    std::map<std::string, double> _counters;
};
