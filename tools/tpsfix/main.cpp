// tpsfix: rebuilds a damaged data file from every record that can still be read out of it.
//
//   tpsfix DATAFILE /E:EXAMPLEFILE [/K] [/A]
//
// EXAMPLEFILE is an empty file of the declared layout (the maintenance window writes it). The
// damaged file is always kept beside the rebuilt one as DATAFILE.damaged; /K and /A are
// accepted for that reason and change nothing.
//
// The records are read from the file's pages, so a damaged header or tail, catalogue or interior
// page loses no record that is still whole.
//
// Exit status: 0 rebuilt with every record, 1 rebuilt with records lost (or perhaps lost), 2 not
// a keyed-store file, 3 the file could not be rebuilt (it is left as it was), 4 usage error.

#include "filemodes.h"
#include "storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

void say(FILE *to, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
}

} // namespace

int main(int argc, char *argv[])
{
    filemodes::keepWithinGroup();
    QCoreApplication app(argc, argv);
    QString data;
    QString example;
    const QStringList args = app.arguments().mid(1);
    for (const QString &a : args) {
        if (a.startsWith(QLatin1String("/E:"), Qt::CaseInsensitive))
            example = a.mid(3);
        else if (a.compare(QLatin1String("/K"), Qt::CaseInsensitive) == 0 ||
                 a.compare(QLatin1String("/A"), Qt::CaseInsensitive) == 0)
            continue;
        else if (data.isEmpty())
            data = a;
        else
            data.clear(), example.clear();
    }
    if (data.isEmpty() || example.isEmpty()) {
        say(stderr, QStringLiteral("Usage: tpsfix DATAFILE /E:EXAMPLEFILE [/K] [/A]"));
        return 4;
    }
    if (!QFileInfo::exists(data)) {
        say(stderr, QStringLiteral("tpsfix: %1 does not exist.").arg(data));
        return 3;
    }
    storefile::SalvageReport report;
    const StoreStatus s = storefile::salvage(QFileInfo(data).absoluteFilePath(),
                                             QFileInfo(example).absoluteFilePath(), &report);
    if (!s.ok()) {
        if (s.code == StoreCode::NotADatabase)
            say(stderr, QStringLiteral("tpsfix: %1: Not a keyed-store file.").arg(data));
        else
            say(stderr, QStringLiteral("tpsfix: %1 was not repaired: %2").arg(data, s.text));
        return s.code == StoreCode::NotADatabase ? 2 : 3;
    }
    // The count of what was lost is exact when the damaged pages' records are known; otherwise
    // it says what is certain and what the numbering allows.
    QString lost;
    if (report.lostAtMost > 0 && report.lostAtLeast == report.lostAtMost)
        lost = QStringLiteral(", %1 could not be read").arg(report.lostAtLeast);
    else if (report.lostAtMost > 0 && report.lostAtLeast == 0)
        lost = QStringLiteral(", up to %1 records may be lost (record numbers the damaged pages "
                              "may have held)")
                   .arg(report.lostAtMost);
    else if (report.lostAtMost > 0)
        lost = QStringLiteral(", at least %1 could not be read (the damaged pages held up to %2)")
                   .arg(report.lostAtLeast)
                   .arg(report.lostAtMost);
    say(stdout, QStringLiteral("%1: %2 records recovered%3; the file had numbered records up to "
                               "%4; the damaged file is kept as %5.")
                    .arg(data)
                    .arg(report.recovered)
                    .arg(lost)
                    .arg(report.highestNumber)
                    .arg(QDir::toNativeSeparators(report.keptAs)));
    return report.lostAtMost > 0 ? 1 : 0;
}
