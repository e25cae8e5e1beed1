/*
 * Finds the document headers that stations reserved and never finished, describes each, and keeps
 * or deletes it. A static table ties each tracked header file to its title and to a way of reading
 * its total from decoded header bytes, and trackedFiles is built from that table. find holds the
 * header and its row files open through OpenFiles, takes the store's marked rows, and decodes each
 * one with describeRow. settle runs find and then discards each empty record at once or asks about
 * it. keep clears the mark; discard rechecks the mark and deletes the header and its rows inside
 * one FileTransaction.
 */
#include "abandonedrecords.h"

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "filetransaction.h"
#include "invoicefiles.h"
#include "purchasefiles.h"
#include "registry.h"
#include "stationname.h"
#include "storedamount.h"
#include "workorderfiles.h"

#include <algorithm>
#include <functional>

namespace {

// One kind of tracked document: its header file, the title used in messages and descriptions, and
// how to read its total.
struct DocumentKind
{
    FileId header;
    QString title;
    // Takes the header decoded into its file's record layout. Each lambda casts the bytes to that
    // file's record struct. Invoice and purchase order hold a double, rounded here to two places;
    // the work order's total already holds a decimal.
    std::function<Decimal(const unsigned char *header)> total;
};

const QList<DocumentKind> &documents()
{
    // Built on the first call and shared afterwards. Its order is the order of trackedFiles.
    static const QList<DocumentKind> all{
        {FileId::Invoice, QStringLiteral("Invoice"),
         [](const unsigned char *r) {
             return Decimal::fromDouble(reinterpret_cast<const Invoice *>(r)->Total, 2);
         }},
        {FileId::WorkOrderHeader, QStringLiteral("Work order"),
         [](const unsigned char *r) {
             return reinterpret_cast<const WorkOrderHeader *>(r)->Total.value();
         }},
        {FileId::PurHead, QStringLiteral("Purchase order"),
         [](const unsigned char *r) {
             return Decimal::fromDouble(reinterpret_cast<const PurHead *>(r)->HEADERTOTAL, 2);
         }},
    };
    return all;
}

// Linear search of the table by header file.
const DocumentKind &kindOf(FileId file)
{
    for (const DocumentKind &k : documents())
        if (k.header == file)
            return k;
    // A file outside the table trips the assertion in debug builds; otherwise the first kind is
    // answered so that a reference can still be returned.
    Q_ASSERT(false);
    return documents().first();
}

/// The relations whose rows belong to a document: those its delete cascades to or is
/// restricted by (its lines and payments).
QList<RelationDecl> rowRelations(FileId header)
{
    QList<RelationDecl> rows;
    // Only relations with the header as parent and a delete mode other than None count. Their
    // registry order sets the order of filesOf and of the counts in describeRow.
    for (const RelationDecl &r : Registry::instance().relations())
        if (r.parent == header && r.onDelete != RefMode::None)
            rows.append(r);
    return rows;
}

QString storageName(FileId id)
{
    return Registry::instance().storageFile(id).storageFileName();
}

// For example, 1 gives "1 line" and 0 gives "0 lines".
QString counted(int n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

/// Opens a document's file and its row files for as long as it lives.
class OpenFiles final
{
public:
    // Opens the files in filesOf order and stops at the first one that fails, leaving ok() false.
    // Only the files already opened are recorded.
    OpenFiles(Context &ctx, FileId header)
        : m_ctx(ctx)
    {
        for (FileId f : abandonedrecords::filesOf(header)) {
            if (!ctx.file(f).open()) {
                m_ok = false;
                return;
            }
            m_opened.append(f);
        }
    }
    // Closes exactly the files this object opened, once each, so open counts held elsewhere stay
    // as they were.
    ~OpenFiles()
    {
        for (FileId f : m_opened)
            m_ctx.file(f).close();
    }
    bool ok() const { return m_ok; }

private:
    Context &m_ctx;
    QList<FileId> m_opened;
    bool m_ok = true;
};

/// Reads what row \p row of \p file holds into \p record; false when it is gone.
Result describeRow(Context &ctx, FileId file, const AbandonedRow &row, AbandonedRecord *record)
{
    FileManager &fm = ctx.file(file);
    const RecordCodec &cd = fm.codec();
    // Zero-filled and sized to the file's record layout, so fields the row does not hold stay
    // zero.
    QByteArray header(fm.decl().layoutBytes(), '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(header.data());
    bool found = false;
    // The callback returns false to stop after the one row. A version above 1 means the header has
    // been stored over since its number was reserved.
    StoreStatus st = fm.table()->read(row.rowId, [&](const RowReader &r, qint64, qint64 version) {
        QStringList memos;
        cd.decode(r, bytes, memos);
        record->headerWritten = version > 1;
        found = true;
        return false;
    });
    // A store failure shows message 1 with the store's text.
    if (!st.ok())
        return fm.fail(1, st.text);
    // NotFound lets find skip a row that was removed after the marks were read.
    if (!found)
        return Result::notFound();
    const KeyDecl &key = fm.decl().keys[fm.decl().autoNumberKey()];
    // autoNumber counts key components from 1, hence the minus one.
    const StoreValue number = cd.value(bytes, key.components[key.autoNumber - 1]);
    record->file = file;
    record->rowId = row.rowId;
    record->station = row.station;
    record->number =
        number.type == ColumnType::Text ? number.text.trimmed().toLongLong() : number.integer;
    record->total = kindOf(file).total(bytes);
    for (const RelationDecl &r : rowRelations(file)) {
        FileManager &rows = ctx.file(r.child);
        // The header's parent field is converted to the child field's type, so the lookup compares
        // like with like.
        const StoreValue link =
            rows.codec().converted(r.childField, cd.value(bytes, r.parentField));
        int count = 0;
        // The callback returns true to go on counting every matching row. Payments rows add to
        // payments; rows of any other child add to lines.
        st = rows.table()->findEqual(r.childKey, {link}, 0, 0,
                                     [&](const RowReader &, qint64, qint64) {
                                         ++count;
                                         return true;
                                     });
        if (!st.ok())
            return rows.fail(1, st.text);
        (r.child == FileId::Payments ? record->payments : record->lines) += count;
    }
    return Result::ok();
}

} // namespace

namespace abandonedrecords {

const QList<FileId> &trackedFiles()
{
    // Built once, in the order of the document table.
    static const QList<FileId> files = [] {
        QList<FileId> ids;
        for (const DocumentKind &k : documents())
            ids.append(k.header);
        return ids;
    }();
    return files;
}

bool tracked(FileId file)
{
    return trackedFiles().contains(file);
}

QList<FileId> filesOf(FileId header)
{
    // The header comes first, then each child in rowRelations order.
    QList<FileId> files{header};
    for (const RelationDecl &r : rowRelations(header))
        files.append(r.child);
    return files;
}

Result find(Context &ctx, FileId file, QList<AbandonedRecord> *found)
{
    // Only files in the document table have a kind, a total and a title.
    Q_ASSERT(tracked(file));
    // The files stay open until find returns, across every describeRow call.
    const OpenFiles open(ctx, file);
    // If any file fails to open, error 26 is answered, and OpenFiles closes the files it did open.
    if (!open.ok())
        return Result::error(26);
    FileManager &fm = ctx.file(file);
    QList<AbandonedRow> rows;
    if (const StoreStatus st = fm.table()->abandonedRows(&rows); !st.ok())
        return fm.fail(1, st.text);
    for (const AbandonedRow &row : std::as_const(rows)) {
        AbandonedRecord record;
        const Result r = describeRow(ctx, file, row, &record);
        if (r.code() == Result::Code::NotFound)
            continue; // removed since the marks were read
        // Any other failure ends the search and is answered; records appended so far stay in
        // found.
        if (!r)
            return r;
        found->append(record);
    }
    return Result::ok();
}

QString describe(const AbandonedRecord &record)
{
    QStringList held;
    // The line count shows when there are lines or when there are no payments, so a record holding
    // neither still reads "0 lines". Two lines and one payment read "2 lines, 1 payment".
    if (record.lines > 0 || record.payments == 0)
        held.append(counted(record.lines, QStringLiteral("line"), QStringLiteral("lines")));
    if (record.payments > 0)
        held.append(
            counted(record.payments, QStringLiteral("payment"), QStringLiteral("payments")));
    held.append(u'$' + moneyText(record.total));
    // The two-argument arg fills %3 with the station and %4 with the joined holdings.
    return QStringLiteral("%1 %2 was being added at station %3 when it stopped: %4.")
        .arg(kindOf(record.file).title)
        .arg(record.number)
        .arg(record.station, held.join(QStringLiteral(", ")));
}

Result keep(Context &ctx, const AbandonedRecord &record)
{
    const OpenFiles open(ctx, record.file);
    if (!open.ok())
        return Result::error(26);
    FileManager &fm = ctx.file(record.file);
    // Clearing the adding mark means the row no longer comes back from abandonedRows. A failure
    // shows message 28.
    if (const StoreStatus st = fm.table()->clearAdding(record.rowId); !st.ok())
        return fm.fail(28, st.text);
    return Result::ok();
}

Result discard(Context &ctx, const AbandonedRecord &record)
{
    // The transaction covers the header and all its row files. A failed begin is answered as it
    // is.
    FileTransaction tx(ctx, filesOf(record.file));
    if (Result r = tx.begin(); !r)
        return r;
    StorageFolder &storage = ctx.database().storage();
    FileManager &fm = ctx.file(record.file);
    // The storage name of an alias resolves to its file's table.
    StoreTable *headers = storage.table(storageName(record.file));
    // Another station may have settled it meanwhile (kept it to finish it, or deleted it).
    QList<AbandonedRow> still;
    // The marks are reread inside the transaction. If the read works and the row is no longer
    // marked, nothing is changed and ok is answered. A failed read leaves st failing, which leads
    // to rollback and message 13.
    StoreStatus st = headers->abandonedRows(&still);
    if (st.ok() && std::none_of(still.cbegin(), still.cend(), [&](const AbandonedRow &row) {
            return row.rowId == record.rowId;
        })) {
        tx.rollback();
        return Result::ok();
    }
    QByteArray header(fm.decl().layoutBytes(), '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(header.data());
    bool found = false;
    // If the header row is gone, found stays false, so the row deletions and the header removal
    // are skipped; the mark is still cleared.
    if (st.ok())
        st = headers->read(record.rowId, [&](const RowReader &r, qint64, qint64) {
            QStringList memos;
            fm.codec().decode(r, bytes, memos);
            found = true;
            return false;
        });
    for (const RelationDecl &r : rowRelations(record.file)) {
        if (!st.ok() || !found)
            break;
        const RecordCodec &rc = ctx.file(r.child).codec();
        const FileDecl &child = Registry::instance().file(r.child);
        // Removes every child row whose link field equals the header's converted parent field,
        // folding case as the child key does.
        st = storage.table(storageName(r.child))
                 ->removeEqual(rc.column(r.childField),
                               rc.converted(r.childField, fm.codec().value(bytes, r.parentField)),
                               child.keys[r.childKey].noCase(), nullptr);
    }
    if (st.ok() && found)
        st = headers->remove(record.rowId);
    if (st.ok())
        st = headers->clearAdding(record.rowId);
    // Any failure in the sequence rolls back every change and shows message 13.
    if (!st.ok()) {
        tx.rollback();
        return fm.fail(13, st.text);
    }
    return tx.commit();
}

Result settle(Context &ctx, FileId file, bool thisWorkstation)
{
    QList<AbandonedRecord> found;
    // When find fails, nothing has been changed.
    if (Result r = find(ctx, file, &found); !r)
        return r;
    for (const AbandonedRecord &record : std::as_const(found)) {
        if (thisWorkstation && !onThisWorkstation(record.station))
            continue;
        // An empty record is deleted without asking.
        if (record.holdsNothing()) {
            if (Result r = discard(ctx, record); !r)
                return r;
            continue;
        }
        Message m;
        m.title = kindOf(file).title;
        m.icon = MessageIcon::Question;
        m.buttons = MessageButtons::YesNoCancel;
        // Yes is Keep and is the default.
        m.defaultButton = MessageAnswer::Yes;
        m.yesText = QStringLiteral("&Keep");
        m.noText = QStringLiteral("&Delete");
        m.text = describe(record) + QStringLiteral(" Keep it to finish it, or delete it?");
        // Yes keeps, No deletes, and anything else (Cancel) leaves the mark so the record is asked
        // about again later. The first failure ends settle; records already settled stay as they
        // are.
        switch (ctx.messages().answer(m)) {
        case MessageAnswer::Yes:
            if (Result r = keep(ctx, record); !r)
                return r;
            break;
        case MessageAnswer::No:
            if (Result r = discard(ctx, record); !r)
                return r;
            break;
        default:
            break;
        }
    }
    return Result::ok();
}

} // namespace abandonedrecords
