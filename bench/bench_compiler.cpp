// The compiler on a maximal configuration (512 + 512 enabled frames, 250
// variables with 32-character names, an NTP server name), side by side with
// only parsing the same four files with pugixml.
//
// `bench_compiler --write-maximal-configuration DIR` writes that configuration
// into DIR and exits, for timing `cfxtool compile DIR` as a whole process.

#include "compiler/ImageCompiler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BenchMain.h"
#include "MaximalConfiguration.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QCoreApplication>

#include <cstring>

namespace {

// The parse the compiler itself does, and nothing else.
constexpr unsigned ParseFlags = pugi::parse_full | pugi::parse_ws_pcdata_single;

void BM_ParseOnly(benchmark::State &state)
{
    const ConfigurationTexts &t = configuration();
    const QByteArray *texts[] = {&*t.parGen, &*t.canRecFrames, &*t.canSendFrames, &*t.opcUaServer};
    pugi::xml_document doc;
    for (auto _ : state) {
        for (const QByteArray *bytes : texts) {
            benchmark::DoNotOptimize(doc.load_buffer(bytes->constData(), size_t(bytes->size()), ParseFlags));
        }
    }
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);

void BM_Compile(benchmark::State &state)
{
    const ConfigurationTexts &t = configuration();
    for (auto _ : state) {
        const CompiledImages images = compileTexts(t);
        if (!images.ok)
            state.SkipWithError("compile failed");
        benchmark::DoNotOptimize(images.bank2.size());
    }
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMicrosecond);

void BM_ParseFilesOnly(benchmark::State &state)
{
    QTemporaryDir dir;
    writeConfiguration(dir.path());
    const QByteArray paths[] = {
        QFile::encodeName(dir.filePath(QLatin1String(Image::ParGenFile))),
        QFile::encodeName(dir.filePath(QLatin1String(Image::CanRecFramesFile))),
        QFile::encodeName(dir.filePath(QLatin1String(Image::CanSendFramesFile))),
        QFile::encodeName(dir.filePath(QLatin1String(Image::OpcUaServerFile))),
    };
    pugi::xml_document doc;
    for (auto _ : state) {
        for (const QByteArray &path : paths)
            benchmark::DoNotOptimize(doc.load_file(path.constData(), ParseFlags));
    }
}
BENCHMARK(BM_ParseFilesOnly)->Unit(benchmark::kMicrosecond);

void BM_LoadXmlFilesOnly(benchmark::State &state)
{
    QTemporaryDir dir;
    writeConfiguration(dir.path());
    const QString paths[] = {
        dir.filePath(QLatin1String(Image::ParGenFile)),
        dir.filePath(QLatin1String(Image::CanRecFramesFile)),
        dir.filePath(QLatin1String(Image::CanSendFramesFile)),
        dir.filePath(QLatin1String(Image::OpcUaServerFile)),
    };
    pugi::xml_document doc;
    for (auto _ : state) {
        for (const QString &path : paths)
            benchmark::DoNotOptimize(loadXmlFile(path, doc));
    }
}
BENCHMARK(BM_LoadXmlFilesOnly)->Unit(benchmark::kMicrosecond);

void BM_CompileFiles(benchmark::State &state)
{
    QTemporaryDir dir;
    writeConfiguration(dir.path());
    for (auto _ : state) {
        const CompiledImages images = compileFolder(dir.path());
        if (!images.ok)
            state.SkipWithError("compile failed");
        benchmark::DoNotOptimize(images.bank2.size());
    }
}
BENCHMARK(BM_CompileFiles)->Unit(benchmark::kMicrosecond);

// What "Update Device UDP" costs before the update window opens: compile and write both images.
void BM_CompileAndWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    writeConfiguration(dir.path());
    for (auto _ : state) {
        const CompileOutcome outcome = compileConfiguration(dir.path());
        if (!outcome.ok)
            state.SkipWithError("compile failed");
    }
}
BENCHMARK(BM_CompileAndWrite)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-maximal-configuration") == 0)
        return writeConfiguration(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    return runBenchmarks<QCoreApplication>(argc, argv);
}
