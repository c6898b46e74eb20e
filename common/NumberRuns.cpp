/*
 * Folds runs of three or more ascending neighbours: 3, 10 to 17, 20, 21 gives "3, 10-17, 20, 21".
 */
#include "common/NumberRuns.h"

#include <QStringList>

QString numberRuns(const QList<int> &numbers)
{
    QStringList parts;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        // j - i is the run length less one; for 20, 21 it is 1, so 20 is emitted alone.
        if (j - i < 2) { // two in a row read better as two
            parts << QString::number(numbers[i]);
            ++i;
            continue;
        }
        parts << QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[j]);
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}
