#pragma once

// The main() of the benches that build widgets: offscreen unless a platform is named, one
// QApplication for the whole run, the figures through the bench's own reporter.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>

namespace BenchSupport {

// Runs the benchmarks named on the command line; `beforeExit` frees what they kept while the
// application still exists.
inline int RunWidgetBenchmarks(int argc, char **argv, benchmark::BenchmarkReporter &reporter,
                               const std::function<void()> &beforeExit = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}

} // namespace BenchSupport
