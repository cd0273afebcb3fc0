/*
 * Keeps one maker per region kind in a table indexed by kind number; createRegion returns null
 * until that kind's maker is installed.
 */
#include "cledregionfactory.h"

#include <QDebug>
#include <QVector>

namespace {

constexpr int KindCount = 9;

QVector<CLedRegionMaker> &makers()
{
    // Built on the first call, so static initializers elsewhere can already install makers.
    static QVector<CLedRegionMaker> table(KindCount);
    return table;
}

} // namespace

void setRegionMaker(int kind, CLedRegionMaker maker)
{
    if (kind < 0 || kind >= KindCount)
        return;
    makers()[kind] = std::move(maker);
}

bool hasRegionMaker(int kind)
{
    return kind >= 0 && kind < KindCount && bool(makers().at(kind));
}

CLedRegion *createRegion(int kind, CLedProgram *program)
{
    if (!hasRegionMaker(kind)) {
        qDebug() << "createRegion: no region class for kind" << kind;
        return nullptr;
    }
    return makers().at(kind)(program);
}
