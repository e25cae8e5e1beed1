// A station taking payments for the invoice tests: works on a working folder through the data
// layer from its own process, stores payments as the invoice form's payment list stores them
// (a reserved row, then the row written over it), and after every payment reads the invoice
// and its rows back in one transaction to see whether the stored sums agree with them.
//
//   sumsworker pay <folder> <invoice> <count>   says "ready", waits for a line on stdin, then
//                                               adds <count> payments to <invoice>; says
//                                               "disagree <what>" for every check that fails
//                                               and "done <payments>" at the end

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "invoiceamounts.h"
#include "relationmanager.h"
#include "storedsums.h"
#include "teststore.h"
#include "workersay.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

/// Stores one payment of \p amount for \p invoice; a store busy with the other station is
/// tried again, as a clerk would press Enter again.
bool pay(Context &ctx, qint32 invoice, const Decimal &amount)
{
    FileManager &payments = ctx.file<Payments>();
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (!payments.prime())
            continue;
        Payments &p = ctx.buffer<Payments>();
        p.InvoiceNbr = invoice;
        p.METHOD = QStringLiteral("Cash");
        (void)p.AMOUNT.set(amount);
        if (ctx.relations(FileId::Payments).update()) {
            payments.setReserved(false);
            return true;
        }
        ctx.relations(FileId::Payments).cancelInsert();
    }
    return false;
}

int payments(Context &ctx, qint32 invoice, int count)
{
    declareInvoiceSums();
    if (!ctx.relations(FileId::Payments).open())
        return 1;
    say(QStringLiteral("ready"));
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    for (int i = 0; i < count; ++i) {
        // Amounts of every cent from 0.01 to 9.99, so that a sum off by any payment shows.
        if (!pay(ctx, invoice, Decimal(1 + (i * 37) % 999, 2)))
            say(QStringLiteral("unpaid %1").arg(i));
        if (const QString why = storedsums::disagreement(ctx, invoice); !why.isEmpty())
            say(QStringLiteral("disagree ") + why);
    }
    ctx.relations(FileId::Payments).close();
    say(QStringLiteral("done"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || args[1] != QLatin1String("pay")) {
        std::fputs("usage: sumsworker pay <folder> <invoice> <count>\n", stderr);
        return 2;
    }
    Database db(testStorage(args[2]));
    PrintingMessageSink sink;
    Context ctx(db, sink);
    return payments(ctx, args[3].toInt(), args[4].toInt());
}
