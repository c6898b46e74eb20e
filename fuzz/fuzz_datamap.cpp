// The data map and its rules over three generated table files (the input split
// at 0x1E): positions stay in the array, the JSON parses, and whatever the map
// calls an error the compiler refuses.

#include "FuzzSupport.h"
#include "compiler/ImageCompiler.h"
#include "datamap/DataMap.h"

#include <QJsonDocument>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = fuzzParts(fuzzBytes(data, size), 3);
    pugi::xml_document docs[3];
    for (int i = 0; i < 3; ++i)
        parseXml(parts[i], docs[i]);
    const DataMap::TakenRows rows = DataMap::takeMapRows(&docs[0], &docs[1], &docs[2]);
    const DataMap::Map map = DataMap::buildDataMap(rows);
    FUZZ_CHECK(map.uses.size() == map.touched.size());
    FUZZ_CHECK(std::is_sorted(map.touched.begin(), map.touched.end()));
    FUZZ_CHECK(map.touched.empty() || (map.touched.front() >= 0 && map.touched.back() < Image::DataArraySize));
    const QList<DataMap::Issue> issues = DataMap::checkIntegrity(rows, map);
    for (const DataMap::Issue &issue : issues) {
        // Frames of one COB-ID may map no byte into the array; every other issue names positions.
        FUZZ_CHECK(!issue.positions.isEmpty() || issue.kind == DataMap::Kind::DuplicateFrame);
        if (issue.kind == DataMap::Kind::VariablePastEnd)
            continue;
        for (int p : issue.positions)
            FUZZ_CHECK(p >= 0 && p < Image::DataArraySize);
    }
    FUZZ_CHECK(QJsonDocument::fromJson(DataMap::mapJson(map, issues)).isObject());

    if (DataMap::hasError(issues)) {
        ConfigurationTexts texts;
        texts.opcUaServer = parts[0];
        texts.canRecFrames = parts[1];
        texts.canSendFrames = parts[2];
        FUZZ_CHECK(!compileTexts(texts).ok);
    }
    return 0;
}
