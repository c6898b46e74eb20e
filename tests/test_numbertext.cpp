// The number-text rule, the dotted IPv4 reader and lists of numbers in words.

#include "common/NumberRuns.h"
#include "common/NumberText.h"

#include <QTest>

#include <limits>

// Table-driven Qt tests: each _data slot adds named rows, and its matching slot fetches one row
// per run, so every row passes or fails on its own.
class TestNumberText : public QObject
{
    Q_OBJECT
private slots:
    void numberText_data()
    {
        // Invalid rows carry 0 as value, and it is never compared: the checks below look at value
        // only when valid is true, and otherwise expect the fallback.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");

        QTest::newRow("decimal") << "1999" << true << 1999;
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("leading blanks") << "   42" << true << 42;
        QTest::newRow("plus sign") << "+7" << true << 7;
        QTest::newRow("minus sign") << "-3" << true << -3;
        QTest::newRow("leading zeros") << "007" << true << 7;
        // "$", "0x", "0X", "x" and "X" each mark hex, so "$1F" is 1*16 + 15 = 31; the case of the
        // digits does not matter, as "XfF" = 255 shows.
        QTest::newRow("dollar hex") << "$1F" << true << 31;
        QTest::newRow("0x hex") << "0x181" << true << 0x181;
        QTest::newRow("0X hex") << "0X1fffffff" << true << 0x1FFFFFFF;
        QTest::newRow("x hex") << "x10" << true << 16;
        QTest::newRow("X hex") << "XfF" << true << 255;
        // The sign comes before the hex prefix and blanks come before the sign; a blank between
        // sign and digits is rejected further down.
        QTest::newRow("signed hex") << "-$10" << true << -16;
        QTest::newRow("blanks then signed hex") << "  -0x10" << true << -16;
        QTest::newRow("int max") << "2147483647" << true << 2147483647;
        // Written as -2147483647 - 1 because 2147483648 on its own is not an int literal, so
        // -2147483648 would not be an int expression.
        QTest::newRow("int min") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("hex int max") << "$7FFFFFFF" << true << 2147483647;

        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("blanks only") << "   " << false << 0;
        // Only leading spaces are skipped: a trailing blank or a leading tab makes the whole text
        // invalid rather than being trimmed.
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("trailing letter") << "12a" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("prefix only") << "$" << false << 0;
        QTest::newRow("0x only") << "0x" << false << 0;
        QTest::newRow("blank after sign") << "- 5" << false << 0;
        QTest::newRow("two signs") << "--5" << false << 0;
        QTest::newRow("decimal point") << "1.5" << false << 0;
        // Without a prefix the digits are decimal only, so "1F" fails instead of reading as 31.
        QTest::newRow("hex digit in decimal") << "1F" << false << 0;
        // These limits fail for the int reader, while the 64-bit reader in numberText64_data
        // accepts values of the same size.
        QTest::newRow("one above int max") << "2147483648" << false << 0;
        QTest::newRow("one below int min") << "-2147483649" << false << 0;
        QTest::newRow("hex above int max") << "$FFFFFFFF" << false << 0;
        QTest::newRow("64-bit") << "99999999999999999999" << false << 0;
        QTest::newRow("leading tab") << "\t5" << false << 0;
        // Only ASCII digits count; the full-width and Arabic-Indic forms of 5 are rejected even
        // though Unicode classes them as decimal digits.
        QTest::newRow("full-width digit") << QString::fromUtf16(u"\uFF15") << false << 0;
        QTest::newRow("arabic-indic digit") << QString::fromUtf16(u"\u0665") << false << 0;
    }

    void numberText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const auto parsed = parseNumberText(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
        // The overload with a fallback must return the parsed value, or the fallback when the text
        // is invalid: "12a" gives -1.
        QCOMPARE(::numberText(text, -1), valid ? value : -1);
        const QByteArray utf8 = text.toUtf8();
        // The UTF-8 string_view overload must agree with the QString one on every row, including
        // the non-ASCII digits, which become multibyte sequences in UTF-8.
        QCOMPARE(parseNumberText(std::string_view(utf8.constData(), size_t(utf8.size()))), parsed);
        if (valid)
            QCOMPARE(parseNumberText64(text), std::optional<qint64>(value));
    }

    // The same grammar read 64 bits wide.
    void numberText64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");

        // 3000000000 and 0x80000000 lie just past int max, so they are invalid for parseNumberText
        // but valid here.
        QTest::newRow("above int max") << "3000000000" << true << Q_INT64_C(3000000000);
        QTest::newRow("hex 0x80000000") << "0x80000000" << true << Q_INT64_C(0x80000000);
        QTest::newRow("hex FFFFFFFF") << "$FFFFFFFF" << true << Q_INT64_C(0xFFFFFFFF);
        QTest::newRow("int64 max") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        QTest::newRow("int64 min") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        QTest::newRow("hex int64 max") << "0x7FFFFFFFFFFFFFFF" << true << std::numeric_limits<qint64>::max();
        // -$8000000000000000 is accepted as int64 min while $8000000000000000 below is rejected,
        // so the magnitude 2^63 passes only when a minus sign negates it.
        QTest::newRow("signed hex int64 min") << "-$8000000000000000" << true << std::numeric_limits<qint64>::min();
        QTest::newRow("one above int64 max") << "9223372036854775808" << false << Q_INT64_C(0);
        QTest::newRow("one below int64 min") << "-9223372036854775809" << false << Q_INT64_C(0);
        QTest::newRow("hex above int64 max") << "$8000000000000000" << false << Q_INT64_C(0);
        QTest::newRow("20 digits") << "99999999999999999999" << false << Q_INT64_C(0);
        QTest::newRow("trailing blank") << "3000000000 " << false << Q_INT64_C(0);
    }

    void numberText64()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        const auto parsed = parseNumberText64(text);
        QCOMPARE(parsed.has_value(), valid);
        const QByteArray utf8 = text.toUtf8();
        // As in numberText, the UTF-8 reading must match the QString reading whether or not the
        // text is valid.
        QCOMPARE(parseNumberText64(std::string_view(utf8.constData(), size_t(utf8.size()))), parsed);
        if (valid)
            QCOMPARE(*parsed, value);
    }

    void splitIpAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("parts");

        QTest::newRow("plain") << "192.168.2.205" << true << QStringList{"192", "168", "2", "205"};
        // Blanks around each part and around the whole text are dropped, but each part is
        // otherwise returned as typed.
        QTest::newRow("blanks around") << "  10 . 0 .0. 1  " << true << QStringList{"10", "0", "0", "1"};
        // "$C0" stays "$C0" rather than becoming "192": each part is checked as a number but not
        // rewritten.
        QTest::newRow("hex part kept as typed") << "$C0.168.0.1" << true << QStringList{"$C0", "168", "0", "1"};
        QTest::newRow("zeros") << "0.0.0.0" << true << QStringList{"0", "0", "0", "0"};
        QTest::newRow("three parts") << "192.168.2" << false << QStringList{};
        QTest::newRow("five parts") << "192.168.2.205.1" << false << QStringList{};
        // Each part must be number text in 0..255; 256, -1, letters and an empty part each reject
        // the whole address.
        QTest::newRow("part above 255") << "192.168.256.1" << false << QStringList{};
        QTest::newRow("negative part") << "192.-1.2.3" << false << QStringList{};
        QTest::newRow("not number text") << "192.abc.2.3" << false << QStringList{};
        QTest::newRow("empty part") << "192..2.3" << false << QStringList{};
        QTest::newRow("no dot") << "localhost" << false << QStringList{};
        QTest::newRow("empty") << "" << false << QStringList{};
    }

    void splitIpAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QStringList, parts);
        const IpAddressParts result = splitIpv4(text);
        QCOMPARE(result.ok, ok);
        // parts is compared only when ok, so its content after a failure is not checked.
        if (ok)
            QCOMPARE(QStringList(result.parts.begin(), result.parts.end()), parts);
    }

    // Both bounds belong to the range; text that is no number is in no range,
    // not even one that holds a fallback value.
    void inRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<bool>("inside");

        QTest::newRow("low bound") << "0" << 0 << 255 << true;
        QTest::newRow("high bound") << "255" << 0 << 255 << true;
        QTest::newRow("above") << "256" << 0 << 255 << false;
        QTest::newRow("below") << "-1" << 0 << 255 << false;
        // The range is inclusive: $7FF equals the high bound 0x7FF and counts as inside.
        QTest::newRow("hex") << "$7FF" << 0 << 0x7FF << true;
        QTest::newRow("not a number") << "abc" << 0 << 255 << false;
        QTest::newRow("not a number, negative range") << "abc" << -5 << 5 << false;
        QTest::newRow("empty") << "" << 0 << 255 << false;
        QTest::newRow("trailing blank") << "12 " << 0 << 255 << false;
    }

    void inRange()
    {
        QFETCH(QString, text);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(bool, inside);
        QCOMPARE(::inRange(text, low, high), inside);
    }

    // The address the update window, the echo check, the updater and cfxtool
    // update all take from dotted text: each part number text 0..255.
    void ipv4Address_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("address");
        QTest::newRow("plain") << "192.168.0.10" << true << 0xC0A8000Au;
        QTest::newRow("leading zeros") << "192.168.000.010" << true << 0xC0A8000Au;
        QTest::newRow("leading zero in the last part") << "127.0.0.01" << true << 0x7F000001u;
        // A leading zero does not mean octal, so 010 is ten and every byte is 0x0A.
        QTest::newRow("zeros, not octal") << "010.010.010.010" << true << 0x0A0A0A0Au;
        // Each part may use its own hex prefix: 0x7F, $0, x0 and 0X01 give 127.0.0.1.
        QTest::newRow("hex parts") << "0x7F.$0.x0.0X01" << true << 0x7F000001u;
        QTest::newRow("signed zero and plus") << "-0.+1.0.1" << true << 0x00010001u;
        QTest::newRow("blanks around parts") << " 127 . 0 . 0 . 1 " << true << 0x7F000001u;
        QTest::newRow("edges") << "255.0.255.0" << true << 0xFF00FF00u;
        QTest::newRow("part above 255") << "300.1.2.3" << false << 0u;
        QTest::newRow("hex above 255") << "0x100.1.2.3" << false << 0u;
        QTest::newRow("negative part") << "1.-1.2.3" << false << 0u;
        QTest::newRow("empty part") << "1..2.3" << false << 0u;
        QTest::newRow("three parts") << "1.2.3" << false << 0u;
        QTest::newRow("five parts") << "1.2.3.4.5" << false << 0u;
        // A port suffix leaves the last part as "4:5", which is not number text, so the address
        // fails.
        QTest::newRow("port") << "1.2.3.4:5" << false << 0u;
        QTest::newRow("IPv6") << "::1" << false << 0u;
        QTest::newRow("a name") << "localhost" << false << 0u;
        QTest::newRow("empty") << "" << false << 0u;
    }

    void ipv4Address()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint32, address);
        const std::optional<quint32> parsed = ::ipv4Address(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, address);
    }

    // Rows and positions in the data map's issues and the tables' gap message.
    void numberRuns_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QList<int>{} << "";
        QTest::newRow("one") << QList<int>{9} << "9";
        // Only runs of three or more consecutive numbers fold into "a-b"; a pair stays two items.
        QTest::newRow("two in a row stay two") << QList<int>{9, 10} << "9, 10";
        QTest::newRow("three in a row fold") << QList<int>{9, 10, 11} << "9-11";
        QTest::newRow("gaps") << QList<int>{3, 7, 8, 9, 12, 250} << "3, 7-9, 12, 250";
        QTest::newRow("runs at both ends") << QList<int>{0, 1, 2, 5, 1997, 1998, 1999} << "0-2, 5, 1997-1999";
        // Input order is kept and nothing is sorted: 3, 4, 5 fold in the middle while 12 and 1
        // stay where they were.
        QTest::newRow("unsorted: order kept") << QList<int>{12, 3, 4, 5, 1} << "12, 3-5, 1";
        // A run must rise by one at each step, so 5, 4, 3 is printed item by item.
        QTest::newRow("descending: not a run") << QList<int>{5, 4, 3} << "5, 4, 3";
    }

    void numberRuns()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(QString, text);
        QCOMPARE(::numberRuns(numbers), text);
    }

    // Which addresses name one host: the edges of each range that does not.
    void ipv4Scope_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scope");
        // Each row sits on an edge of a special range, so moving any bound by one turns a Host row
        // into a non-Host one or the reverse.
        QTest::newRow("unspecified") << "0.0.0.0" << int(Ipv4Scope::Unspecified);
        QTest::newRow("first after unspecified") << "0.0.0.1" << int(Ipv4Scope::Host);
        QTest::newRow("broadcast") << "255.255.255.255" << int(Ipv4Scope::Broadcast);
        QTest::newRow("last before broadcast") << "255.255.255.254" << int(Ipv4Scope::Host);
        QTest::newRow("multicast, first") << "224.0.0.0" << int(Ipv4Scope::Multicast);
        QTest::newRow("multicast, last") << "239.255.255.255" << int(Ipv4Scope::Multicast);
        QTest::newRow("below multicast") << "223.255.255.255" << int(Ipv4Scope::Host);
        QTest::newRow("above multicast") << "240.0.0.0" << int(Ipv4Scope::Host);
        // Loopback has no scope of its own and counts as Host.
        QTest::newRow("loopback") << "127.0.0.1" << int(Ipv4Scope::Host);
    }

    void ipv4Scope()
    {
        QFETCH(QString, text);
        QFETCH(int, scope);
        const std::optional<quint32> address = ::ipv4Address(text);
        // The parse must succeed before the address is dereferenced, so a bad row fails here
        // instead of crashing.
        QVERIFY(address);
        QCOMPARE(int(::ipv4Scope(*address)), scope);
    }
};

QTEST_GUILESS_MAIN(TestNumberText)
#include "test_numbertext.moc"
