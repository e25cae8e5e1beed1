// Importing records from comma-separated values: every row checked, and all of them stored in
// one transaction or none.

#include "datatool.h"

#include "context.h"
#include "csv.h"
#include "database.h"
#include "derivedsums.h"
#include "filemanager.h"
#include "filetransaction.h"
#include "registry.h"
#include "streammessagesink.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Clears the buffer and applies the insert defaults, as priming does, but reserves no number:
// insert() numbers a record whose number is left blank as it writes it, so a row that is then
// refused leaves no reserved record behind and a row may give its own number.
void prepareNewRecord(Context &ctx, FileManager &f)
{
    f.codec().clear(f.record());
    for (QString &memo : f.memos())
        memo.clear();
    if (f.decl().insertDefaults)
        f.decl().insertDefaults(ctx, f.record());
}

// A record whose number is left blank is numbered as it is written, and a clash on another
// unique key then looks to the data layer like a number just taken by another station (message
// 35 after three attempts). Finding the clashing key first lets the row be refused with message
// 15 naming it. Returns -1 when there is no such clash.
int clashOfBlankNumber(const FileManager &f)
{
    const FileDecl &decl = f.decl();
    const int numbered = decl.autoNumberKey();
    if (numbered < 0)
        return -1;
    const KeyDecl &key = decl.keys[numbered];
    const int numberField = key.components[key.autoNumber - 1];
    if (!f.codec().value(f.record(), numberField).isBlank())
        return -1;
    // A key that holds the new number cannot clash; only the others are looked up.
    for (int k = 0; k < decl.keys.size(); ++k) {
        const KeyDecl &other = decl.keys[k];
        if (!other.unique() || other.components.contains(numberField))
            continue;
        bool held = false;
        f.table()->findEqual(k, f.codec().keyValues(f.record(), other), 0, 1,
                             [&](const RowReader &, qint64, qint64) {
                                 held = true;
                                 return false;
                             });
        if (held)
            return k;
    }
    return -1;
}

// True when the buffer gives its numbered key a number of its own (not left blank).
bool givesNumber(const FileManager &f)
{
    const int numbered = f.decl().autoNumberKey();
    if (numbered < 0)
        return false;
    const KeyDecl &key = f.decl().keys[numbered];
    return !f.codec().value(f.record(), key.components[key.autoNumber - 1]).isBlank();
}

// Keeps the number the stored row gave its numbered key (givesNumber()) as given: an imported
// invoice 5000 makes the next new one 5001, even after invoice 5000 is deleted. A number left
// blank was kept as given when it was taken. False when the file cannot be written.
bool keepGivenNumber(const FileManager &f)
{
    const FileDecl &decl = f.decl();
    const KeyDecl &key = decl.keys[decl.autoNumberKey()];
    const int field = key.components[key.autoNumber - 1];
    const StoreValue number = f.codec().value(f.record(), field);
    const qint64 highest =
        number.type == ColumnType::Text ? number.text.trimmed().toLongLong() : number.integer;
    const KeptNumber kept{f.codec().layout().columns[f.codec().column(field)].name,
                          numberGroup(f.codec().keyValues(f.record(), key, key.autoNumber - 1)),
                          highest};
    return highest <= 0 || f.writeTable()->keepNumber(kept).ok();
}

// The most characters a CSV row of \p decl can take: every value quoted with each character
// doubled (text counted in bytes, numbers, dates and times given ample room), and room for a
// header of long names and for columns that are no field.
qsizetype longestRow(const FileDecl &decl)
{
    qsizetype most = 4096;
    for (const FieldDecl &f : decl.fields) {
        if (f.kind == FieldKind::Group)
            continue;
        const qsizetype chars =
            f.kind == FieldKind::Text || f.kind == FieldKind::CText ? f.length : 64;
        most += f.count * (2 * chars + 3);
    }
    for (const MemoDecl &m : decl.memos)
        most += 2 * qsizetype(m.maxLength) + 3;
    return most;
}

// A relation that gives an imported row a parent: the row's link value must name a stored
// record of the parent file, so that the import creates no orphans.
struct ParentCheck
{
    FileId parent = FileId::Company;
    int parentField = 0;
    int childField = 0;
    int parentKey = -1; ///< a key of the parent led by the link field, or -1
    bool lastFound = false;
    StoreValue lastValue; ///< rows of one parent tend to come together
};

// The parents a row of \p decl must name: the same links by which a check finds orphans.
QList<ParentCheck> parentChecks(const FileDecl &decl)
{
    const Registry &reg = Registry::instance();
    QList<ParentCheck> checks;
    for (const RelationDecl &r : reg.parentLinks(decl.id)) {
        ParentCheck c;
        c.parent = r.parent;
        c.parentField = r.parentField;
        c.childField = r.childField;
        const FileDecl &storedDecl = reg.file(r.parent);
        for (int k = 0; k < storedDecl.keys.size() && c.parentKey < 0; ++k)
            if (storedDecl.keys[k].components.value(0) == r.parentField)
                c.parentKey = k;
        checks.append(c);
    }
    return checks;
}

} // namespace

int DataTool::importFile(const QString &label, const QString &path, bool dryRun)
{
    const FileDecl *decl = keyedFile(label);
    if (!decl)
        return UsageError;
    QFile input(path);
    const bool opened = path == QLatin1StringView("-") ? input.open(stdin, QIODevice::ReadOnly)
                                                       : input.open(QIODevice::ReadOnly);
    if (!opened) {
        m_err << "ostrevan-data: cannot read " << path << ": " << input.errorString() << '\n';
        return UsageError;
    }
    csv::Reader reader(input, longestRow(*decl), decl->label);
    csv::Row header;
    if (!reader.next(&header)) {
        m_err << path << ": "
              << (reader.error().isEmpty() ? QStringLiteral("no header row") : reader.error())
              << "; nothing was imported\n";
        return Refused;
    }

    QList<Column> columns;
    for (const QString &name : header.values) {
        const Column c = column(*decl, name);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (c.known() && columns[i].sameAs(c)) {
                m_err << path << ": columns " << i + 1 << " and " << columns.size() + 1
                      << " both name " << c.name << "; nothing was imported\n";
                return Refused;
            }
        }
        if (!c.known())
            m_err << path << ": column " << quoted(name) << ' ' << c.unknown
                  << "; rows with a value in it are refused\n";
        columns.append(c);
    }

    const Registry &reg = Registry::instance();
    QList<ParentCheck> parents = parentChecks(*decl);
    // Parents are looked up in their stored files; a parent file that does not exist yet has
    // no records (and is not created for the lookup).
    QList<FileId> parentsOpen;
    const auto closeParents = [&] {
        for (FileId id : parentsOpen)
            m_ctx->file(id).close();
    };
    for (const ParentCheck &c : parents) {
        FileManager &pf = m_ctx->file(c.parent);
        if (parentsOpen.contains(c.parent) || !m_database->storage().exists(pf.storageFileName()))
            continue;
        if (!pf.open(false)) {
            closeParents();
            return Refused;
        }
        parentsOpen.append(c.parent);
    }
    const auto parentProblem = [&](ParentCheck &c, const FileManager &child) -> QString {
        const StoreValue own = child.codec().value(child.record(), c.childField);
        if (own.isBlank())
            return {};
        const RecordCodec &pc = m_database->codec(c.parent);
        const StoreValue value = pc.converted(c.parentField, own);
        bool found = false;
        if (c.lastFound && value.type == c.lastValue.type && value.integer == c.lastValue.integer &&
            value.text == c.lastValue.text && value.real == c.lastValue.real) {
            found = true;
        } else if (const FileManager &pf = m_ctx->file(c.parent); pf.table()) {
            const auto seen = [&](const RowReader &, qint64, qint64) {
                found = true;
                return false;
            };
            StoreStatus st;
            if (c.parentKey >= 0)
                st = pf.table()->findEqual(c.parentKey, {value}, 0, 1, seen);
            else
                st = pf.table()->scanOrdered({},
                                             {ColumnMatch{pc.column(c.parentField), value, false}},
                                             {}, false, 0, true, true, 1, seen);
            if (!st.ok())
                return QStringLiteral("%1 could not be read to find its parent record")
                    .arg(reg.file(c.parent).label);
            c.lastFound = found;
            c.lastValue = value;
        }
        if (found)
            return {};
        const FileDecl &pd = reg.file(c.parent);
        return QStringLiteral("%1 %2 names no record of %3 (no %4 %2)")
            .arg(child.decl().fieldName(c.childField),
                 quoted(QString::fromUtf8(own.type == ColumnType::Text
                                              ? own.text
                                              : QByteArray::number(own.integer))
                            .trimmed()),
                 pd.label, pd.fieldName(c.parentField));
    };

    FileManager &f = m_ctx->file(decl->id);
    if (!f.open()) {
        closeParents();
        return Refused;
    }
    int accepted = 0;
    int refused = 0;
    int stoppedAt = 0;
    StorageFolder &storage = m_database->storage();
    // Checks one row and leaves its record in the buffer; a refused row is reported.
    const auto accept = [&](const csv::Row &row) {
        QStringList problems;
        if (row.values.size() != columns.size()) {
            problems.append(QStringLiteral("has %1 %2 where the header has %3 columns")
                                .arg(row.values.size())
                                .arg(row.values.size() == 1 ? QStringLiteral("value")
                                                            : QStringLiteral("values"))
                                .arg(columns.size()));
        } else {
            prepareNewRecord(*m_ctx, f);
            for (qsizetype i = 0; i < columns.size(); ++i) {
                const Column &c = columns[i];
                if (!c.known()) {
                    if (!row.values[i].trimmed().isEmpty())
                        problems.append(QStringLiteral("%1 %2 %3")
                                            .arg(c.name, quoted(row.values[i]), c.unknown));
                    continue;
                }
                if (const QString refusal = setColumn(*decl, c, row.values[i]); !refusal.isEmpty())
                    problems.append(refusal);
            }
            if (problems.isEmpty())
                for (ParentCheck &c : parents)
                    if (const QString p = parentProblem(c, f); !p.isEmpty())
                        problems.append(p);
        }
        if (problems.isEmpty())
            return true;
        m_err << "row " << row.number << ": refused: " << problems.join(QStringLiteral("; "))
              << '\n';
        ++refused;
        return false;
    };
    // Rows whose header keeps sums of them (invoice lines and payments, work order and purchase
    // order lines) are stored in one transaction with their headers' sums, as the program
    // stores them; each header's sums are worked out once, from all its rows, after the last.
    const QList<FileId> sumFiles =
        derivedsums::forRow(decl->id) ? derivedsums::filesFor(decl->id) : QList<FileId>();
    const std::function<StoreStatus()> insertRows = [&] {
        csv::Row row;
        while (reader.next(&row)) {
            if (!accept(row))
                continue;
            m_sink->setPrefix(QStringLiteral("row %1: ").arg(row.number));
            const int clash = clashOfBlankNumber(f);
            const bool numberGiven = givesNumber(f);
            const Result r =
                clash >= 0 ? f.fail(15, {}, decl->keys[clash].description) : f.insert();
            m_sink->setPrefix({});
            if (r && numberGiven && !keepGivenNumber(f)) {
                stoppedAt = row.number;
                return StoreStatus{StoreCode::Failed, {}};
            }
            if (r) {
                // A row numbered as it is written is stored without its header's sums (the
                // program reserves its rows' numbers first): its header is noted here.
                if (!sumFiles.isEmpty())
                    if (const StoreStatus s = derivedsums::storeFor(*m_ctx, decl->id, f.record());
                        !s.ok())
                        return s;
                ++accepted;
            } else if (r.message() == 15) {
                ++refused;
            } else {
                // The file cannot be written (a full disk, a lost lock): every further row
                // would fail the same way.
                stoppedAt = row.number;
                return StoreStatus{StoreCode::Failed, r.text()};
            }
        }
        if (!reader.error().isEmpty() || dryRun || refused > 0)
            return StoreStatus{StoreCode::Failed, {}};
        return StoreStatus::success();
    };
    const std::function<StoreStatus()> store = [&] {
        return storage.writeTransaction(f.storageFileName(), insertRows);
    };
    QString sumsRefusal;
    const auto storeWithSums = [&]() -> StoreStatus {
        FileTransaction tx(*m_ctx, sumFiles);
        if (const Result r = tx.begin(); !r)
            return {StoreCode::Failed, r.text()};
        StoreStatus st;
        {
            derivedsums::Deferred sums(*m_ctx);
            st = insertRows();
            if (st.ok()) {
                st = sums.finish();
                if (!st.ok())
                    sumsRefusal = st.text;
            }
        }
        if (!st.ok()) {
            tx.rollback();
            return st;
        }
        if (const Result r = tx.commit(); !r)
            return {StoreCode::Failed, r.text()};
        return StoreStatus::success();
    };
    // On a database server the rows are gathered and checked aside and stored by one
    // statement, so that other stations can go on changing the file during a long import.
    const auto storeInBulk = [&] {
        int numberColumn = -1;
        QList<int> groupColumns;
        if (const int k = decl->autoNumberKey(); k >= 0) {
            const KeyDecl &key = decl->keys[k];
            numberColumn = f.codec().column(key.components[key.autoNumber - 1]);
            for (int i = 0; i < key.autoNumber - 1; ++i)
                groupColumns.append(f.codec().column(key.components[i]));
        }
        QList<int> rowNumbers; // of the rows given to the store, in order
        QList<BulkDuplicate> duplicates;
        const StoreStatus st = storage.bulkInsert(
            f.storageFileName(), numberColumn, groupColumns,
            [&](const BulkRowSink &sink, bool *keep) {
                csv::Row row;
                while (reader.next(&row)) {
                    if (!accept(row))
                        continue;
                    if (StoreStatus s =
                            sink([&](RowWriter &w) { f.codec().encode(f.record(), f.memos(), w); });
                        !s.ok()) {
                        stoppedAt = row.number;
                        return s;
                    }
                    rowNumbers.append(row.number);
                    ++accepted;
                }
                *keep = reader.error().isEmpty() && !dryRun && refused == 0;
                return StoreStatus::success();
            },
            &duplicates);
        for (const BulkDuplicate &d : duplicates) {
            m_sink->setPrefix(QStringLiteral("row %1: ").arg(rowNumbers.value(d.row)));
            f.fail(15, {}, decl->keys[d.index].description);
            m_sink->setPrefix({});
        }
        refused += int(duplicates.size());
        accepted -= int(duplicates.size());
        return st;
    };
    // The parent files are read in one read transaction each for the whole run: their lock is
    // taken once rather than for every lookup, and no parent can go away before the rows are
    // stored.
    std::function<StoreStatus(int)> underParents = [&](int i) -> StoreStatus {
        if (i == parentsOpen.size())
            return store();
        return storage.readTransaction(m_ctx->file(parentsOpen[i]).storageFileName(),
                                       [&] { return underParents(i + 1); });
    };
    // (Rows stored with their headers' sums are not read under their parents' read locks: the
    // transaction writes a parent, the header.)
    const StoreStatus stored = !sumFiles.isEmpty()     ? storeWithSums()
                               : storage.bulkInserts() ? storeInBulk()
                                                       : underParents(0);
    f.close();
    closeParents();

    const auto records = [](int n) {
        return QString::number(n) +
               (n == 1 ? QStringLiteral(" record") : QStringLiteral(" records"));
    };
    const auto rowsText = [](int n) {
        return QString::number(n) + (n == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
    };
    if (!reader.error().isEmpty()) {
        m_err << path << ": " << reader.error() << "; nothing was imported\n";
        return Refused;
    }
    if (stoppedAt > 0) {
        m_out << decl->label << ": the import stopped at row " << stoppedAt
              << " because the file could not be written; nothing was imported\n";
        return Refused;
    }
    if (dryRun) {
        m_out << decl->label << ": " << records(accepted) << " would be imported, "
              << rowsText(refused) << " refused (dry run: nothing was stored)\n";
        return refused > 0 ? Refused : Done;
    }
    if (refused > 0) {
        m_out << decl->label << ": " << rowsText(refused)
              << " refused, so nothing was imported; the file is as it was\n";
        return Refused;
    }
    if (!sumsRefusal.isEmpty()) {
        m_err << decl->label << ": refused: " << sumsRefusal << " Nothing was imported.\n";
        return Refused;
    }
    if (!stored.ok()) {
        m_out << decl->label << ": the records could not be stored (" << stored.text
              << "); nothing was imported\n";
        return Refused;
    }
    m_out << decl->label << ": " << records(accepted) << " imported\n";
    return Done;
}
