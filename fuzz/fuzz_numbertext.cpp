// Number text, the IPv4 splitter and reader over arbitrary text.

#include "FuzzSupport.h"
#include "common/NumberText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const QString text = QString::fromUtf8(bytes);
    const auto value = parseNumberText(text);
    // Bytes and decoded text read alike: every character of the rule is ASCII.
    const std::string_view utf8(bytes.constData(), size_t(bytes.size()));
    FUZZ_CHECK(parseNumberText(utf8) == value);
    FUZZ_CHECK(parseNumberText64(utf8) == parseNumberText64(text));
    if (value) {
        // Every accepted number reads back from its plain decimal form.
        FUZZ_CHECK(parseNumberText(QString::number(*value)) == value);
        FUZZ_CHECK(numberText(text, 12345) == *value);
    } else {
        FUZZ_CHECK(numberText(text, -7) == -7);
    }
    // The wide reading accepts all the narrow one does, with the same value.
    const auto wide = parseNumberText64(text);
    if (value)
        FUZZ_CHECK(wide && *wide == *value);
    if (wide)
        FUZZ_CHECK(parseNumberText64(QString::number(*wide)) == wide);
    const IpAddressParts ip = splitIpv4(text);
    if (ip.ok) {
        for (const QString &part : ip.parts) {
            const qint32 v = numberText(part, -1);
            FUZZ_CHECK(v >= 0 && v <= 255);
        }
    }
    // The one IPv4 reader takes exactly what the splitter takes, part by part.
    const std::optional<quint32> address = ipv4Address(text);
    FUZZ_CHECK(address.has_value() == ip.ok);
    if (address) {
        quint32 composed = 0;
        for (const QString &part : ip.parts)
            composed = composed << 8 | quint32(numberText(part, 0));
        FUZZ_CHECK(*address == composed);
        const Ipv4Scope scope = ipv4Scope(*address);
        FUZZ_CHECK((scope == Ipv4Scope::Unspecified) == (*address == 0));
        FUZZ_CHECK((scope == Ipv4Scope::Broadcast) == (*address == 0xFFFFFFFFu));
        FUZZ_CHECK((scope == Ipv4Scope::Multicast) == ((*address >> 28) == 0xE));
    }
    return 0;
}
