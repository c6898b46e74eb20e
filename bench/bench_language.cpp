// Loading a language file of 4200 lines, and the lookup by index.

#include "language/TextDecoding.h"
#include "language/LanguageTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A header line, then one line per index with CRLF endings and a "/#/" marker before a note.
QByteArray fullLanguageFile()
{
    QByteArray bytes = "Full translation: one line for every index\r\n";
    for (int i = 0; i < LanguageTable::Size; ++i)
        bytes += "STR" + QByteArray::number(i) + " = Testo tradotto numero " + QByteArray::number(i)
                 + " con qualche parola in più /#/ nota\r\n";
    return bytes;
}

// The file is written once; each iteration loads it again into the same table.
void BM_LoadLanguageFile(benchmark::State &state)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Italiano.lng")));
    file.open(QIODevice::WriteOnly);
    file.write(fullLanguageFile());
    file.close();

    LanguageTable table;
    for (auto _ : state) {
        QString language = QStringLiteral("Italiano");
        table.load(dir.path(), language);
        // Index 4199 is the last line written when Size is 4200.
        benchmark::DoNotOptimize(table.text(4199));
    }
}
BENCHMARK(BM_LoadLanguageFile)->Unit(benchmark::kMicrosecond);

// The floor: reading and decoding the same file, without applying a line.
void BM_ReadAndDecodeOnly(benchmark::State &state)
{
    // Same file and content as above, so the difference is the cost of applying the lines.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Italiano.lng"));
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(fullLanguageFile());
    out.close();
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(decodeText(file.readAll()));
    }
}
BENCHMARK(BM_ReadAndDecodeOnly)->Unit(benchmark::kMicrosecond);

// No file at all: reset alone sets every text to its default.
void BM_DefaultsOnly(benchmark::State &state)
{
    LanguageTable table;
    for (auto _ : state) {
        table.reset();
        benchmark::DoNotOptimize(table.text(0));
    }
}
BENCHMARK(BM_DefaultsOnly)->Unit(benchmark::kMicrosecond);

} // namespace

// Uses the library's own main, with no Qt application object, unlike the other benchmark programs.
BENCHMARK_MAIN();
