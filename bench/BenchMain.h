#pragma once
// The main of the benchmark programs: a Qt application of the kind they need
// (widgets on the offscreen platform unless another is asked for), then Google Benchmark.

#include <QByteArray>
#include <QtGlobal>

#include <benchmark/benchmark.h>

template<typename Application>
int runBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
