#pragma once

// Setting a field of a record by its name, as a test that runs over many fields states them.

#include "fieldvalue.h"
#include "registry.h"

#include <QString>

/// Stores \p text into the field \p name ("PIT:PRICE" or "PRICE") of \p record; stops the test
/// program when the file has no such field or the value does not fit it.
template <typename R> void setField(R &record, QStringView name, const QString &text)
{
    const FileDecl &decl = Registry::instance().file(R::fileId);
    const int field = decl.fieldIndex(name);
    if (field < 0)
        qFatal("no field %s", qPrintable(name.toString()));
    const FieldParse parsed =
        parseField(decl, field, text, reinterpret_cast<unsigned char *>(&record));
    if (!parsed)
        qFatal("%s = %s: %s", qPrintable(name.toString()), qPrintable(text),
               qPrintable(parsed.refusal));
}
