/*
 * Builds a frame window's column looks: four fixed leading columns, the window's own `middle`,
 * eight byte columns listing none plus the image's positions, then the Mnemonic.
 */
#include "editors/FrameLooks.h"

#include "model/CanFrames.h"

QList<ColumnLook> FrameLooks::columns(const QList<ColumnLook> &middle, int mnemonicWidth)
{
    using namespace ColumnTint;
    static const QStringList positions = noneAndNumbers(Image::DataArraySize);
    QList<ColumnLook> list{
        {50, Orange, {}},
        {90, Cyan, {}},
        {90, Cyan, Can::typeNames()},
        {70, Cyan, {}},
    };
    list += middle;
    for (int k = 0; k < 8; ++k)
        list.append({48, Pink, positions});
    list.append({mnemonicWidth, Qt::white, {}});
    return list;
}
