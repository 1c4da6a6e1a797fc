#include "model/source.h"

#include "foundation/paramlist.h"

TSource::TSource(int pkSource, const QString &name, const QStringList &params)
    : PK_SOURCE(pkSource), NameSource(name), ListParamSource(params)
{
}

QString TSource::SourceKind() const
{
    return GetParamValue(ListParamSource, QStringLiteral("SOURCE"));
}
