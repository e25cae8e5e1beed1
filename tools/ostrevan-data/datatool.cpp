#include "datatool.h"

#include "context.h"
#include "csv.h"
#include "database.h"
#include "fieldvalue.h"
#include "filemanager.h"
#include "registry.h"
#include "relationmanager.h"
#include "streammessagesink.h"
#include "xlsxexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextStream>

#include <cstdio>

namespace {

// A line feed: standard output in text mode turns it into the platform's line end, so the
// file is CRLF-terminated (as RFC 4180 has it) where that is the convention.
constexpr char LineEnd = '\n';

// A value as a message quotes it: on one line and not too long to read.
QString quoted(QStringView value)
{
    QString v = value.toString();
    v.replace(u'\r', QStringLiteral("\\r"));
    v.replace(u'\n', QStringLiteral("\\n"));
    if (v.size() > 40)
        v = v.left(37) + QStringLiteral("...");
    return u'"' + v + u'"';
}

QString memoName(const FileDecl &decl, int memo)
{
    return decl.prefix + u':' + QLatin1StringView(decl.memos[memo].name);
}

// The CSV columns of a file: its fields (array elements one by one, groups left out), then
// its memos.
QStringList columnNames(const FileDecl &decl)
{
    QStringList names;
    for (int i = 0; i < decl.fields.size(); ++i) {
        const FieldDecl &f = decl.fields[i];
        if (f.kind == FieldKind::Group)
            continue;
        if (f.count == 1) {
            names.append(decl.fieldName(i));
            continue;
        }
        for (int e = 1; e <= f.count; ++e)
            names.append(decl.fieldName(i) + QStringLiteral("[%1]").arg(e));
    }
    for (int m = 0; m < decl.memos.size(); ++m)
        names.append(memoName(decl, m));
    return names;
}

QStringList rowValues(const FileDecl &decl, const FileManager &f)
{
    QStringList values;
    for (int i = 0; i < decl.fields.size(); ++i) {
        const FieldDecl &fd = decl.fields[i];
        if (fd.kind == FieldKind::Group)
            continue;
        for (int e = 0; e < fd.count; ++e)
            values.append(formatField(decl, i, f.record(), e));
    }
    for (const QString &memo : f.memos())
        values.append(memo);
    return values;
}

// The key that names one record: the primary key, else the first unique key; -1 when none.
int namingKey(const FileDecl &decl)
{
    if (const int k = decl.primaryKey(); k >= 0)
        return k;
    for (int k = 0; k < decl.keys.size(); ++k)
        if (decl.keys[k].unique())
            return k;
    return -1;
}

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
    const StoreValue number = f.codec().value(f.record(), key.components[key.autoNumber - 1]);
    const bool blank = number.type == ColumnType::Text ? number.text.isEmpty() : number.integer == 0;
    if (!blank)
        return -1;
    const int k = f.duplicateKey(0);
    return k == numbered ? -1 : k;
}

} // namespace

DataTool::DataTool(const QString &folder, QTextStream &out, QTextStream &err)
    : m_out(out)
    , m_err(err)
    , m_sink(std::make_unique<StreamMessageSink>(err))
    , m_database(std::make_unique<Database>(folder))
    , m_ctx(std::make_unique<Context>(*m_database, *m_sink))
{
}

DataTool::~DataTool() = default;

QString DataTool::usage()
{
    return QStringLiteral(
        "Usage: ostrevan-data [--dir FOLDER] COMMAND ...\n"
        "Works on the data files of FOLDER (default: the current folder).\n"
        "\n"
        "  files                       list every file, its storage name and record count\n"
        "  export LABEL [--bom]        write the records of LABEL to standard output as CSV;\n"
        "                              --bom starts it with a UTF-8 byte-order mark\n"
        "  export LABEL --xlsx FILE    write them as a spreadsheet workbook (.xlsx) instead\n"
        "  import LABEL FILE.csv       insert one record per row of FILE.csv (\"-\": standard input)\n"
        "  set LABEL KEY=VALUE... --to FIELD=VALUE...\n"
        "                              change the record whose unique key has these values\n"
        "  delete LABEL KEY=VALUE...   delete the record whose unique key has these values\n"
        "\n"
        "LABEL is a file's label in any letter case, aliases included; a change or delete\n"
        "applies the relations of the label given. Fields are named as in the CSV header\n"
        "(Cst:No or No), array elements as NAME[1], memos by their names. Dates are written\n"
        "YYYY-MM-DD and times HH:MM:SS; import reads these and day and time numbers.\n"
        "Import: a blank auto-numbered field takes the next number, columns left out take the\n"
        "file's defaults, a refused row writes nothing. Rows are numbered as a spreadsheet\n"
        "shows them: the header is row 1.\n"
        "Exit status: 0 done, 1 refused (in whole or in part), 2 usage error.\n");
}

int DataTool::run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString folder = QDir::currentPath();
    QStringList words;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1StringView("--help") || args[i] == QLatin1StringView("-h")) {
            out << usage();
            return Done;
        }
        if (args[i] == QLatin1StringView("--dir")) {
            if (i + 1 >= args.size()) {
                err << "ostrevan-data: --dir needs a folder\n\n" << usage();
                return UsageError;
            }
            folder = args[++i];
            continue;
        }
        words.append(args[i]);
    }
    const auto usageError = [&](const QString &problem) {
        err << "ostrevan-data: " << problem << "\n\n" << usage();
        return UsageError;
    };
    if (words.isEmpty())
        return usageError(QStringLiteral("no command given"));
    if (!QFileInfo(folder).isDir())
        return usageError(QStringLiteral("%1 is not a folder").arg(folder));

    const QString command = words.takeFirst();
    int status = Done;
    if (command == QLatin1StringView("files")) {
        if (!words.isEmpty())
            return usageError(QStringLiteral("files takes no arguments"));
        status = DataTool(folder, out, err).listFiles();
    } else if (command == QLatin1StringView("export")) {
        ExportOptions options;
        QStringList labels;
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (words[i] == QLatin1StringView("--bom"))
                options.bom = true;
            else if (words[i] != QLatin1StringView("--xlsx"))
                labels.append(words[i]);
            else if (i + 1 < words.size() && words[i + 1] != QLatin1StringView("-"))
                options.workbook = words[++i];
            else
                return usageError(QStringLiteral("--xlsx needs the name of the workbook to write"));
        }
        if (labels.size() != 1)
            return usageError(QStringLiteral("export takes one LABEL"));
        if (options.bom && !options.workbook.isEmpty())
            return usageError(QStringLiteral("--bom is for CSV; a workbook needs none"));
        status = DataTool(folder, out, err).exportFile(labels[0], options);
    } else if (command == QLatin1StringView("import")) {
        if (words.size() != 2)
            return usageError(QStringLiteral("import takes a LABEL and a FILE"));
        status = DataTool(folder, out, err).importFile(words[0], words[1]);
    } else if (command == QLatin1StringView("set")) {
        const qsizetype to = words.indexOf(QStringLiteral("--to"));
        if (words.size() < 2 || to < 2 || to == words.size() - 1)
            return usageError(QStringLiteral("set takes a LABEL, KEY=VALUE, --to and FIELD=VALUE"));
        status = DataTool(folder, out, err)
                     .change(words[0], words.mid(1, to - 1), words.mid(to + 1));
    } else if (command == QLatin1StringView("delete")) {
        if (words.size() < 2)
            return usageError(QStringLiteral("delete takes a LABEL and KEY=VALUE"));
        status = DataTool(folder, out, err).remove(words[0], words.mid(1));
    } else {
        return usageError(QStringLiteral("unknown command %1").arg(quoted(command)));
    }
    if (status == UsageError)
        err << '\n' << usage();
    return status;
}

const FileDecl *DataTool::keyedFile(const QString &label)
{
    const FileDecl *decl = Registry::instance().byLabel(label);
    if (!decl) {
        m_err << "ostrevan-data: no file is labelled " << quoted(label)
              << " (the command files lists them)\n";
        return nullptr;
    }
    if (decl->kind == StoreKind::Text) {
        m_err << "ostrevan-data: " << decl->label
              << " is a text file named when it is used; it has no records to work on here\n";
        return nullptr;
    }
    return decl;
}

DataTool::Column DataTool::column(const FileDecl &decl, QStringView name) const
{
    Column c;
    c.name = name.toString();
    QStringView base = name.trimmed();
    int index = 0;
    if (base.endsWith(u']')) {
        const qsizetype open = base.lastIndexOf(u'[');
        bool ok = false;
        if (open > 0)
            index = base.mid(open + 1, base.size() - open - 2).toInt(&ok);
        if (!ok || index < 1) {
            c.unknown = QStringLiteral("has no valid element number");
            return c;
        }
        base = base.left(open);
    }
    const int field = decl.fieldIndex(base);
    if (field >= 0) {
        const FieldDecl &f = decl.fields[field];
        if (f.kind == FieldKind::Group)
            c.unknown = QStringLiteral("is a group of %1; its fields are columns of their own")
                            .arg(decl.label);
        else if (f.count > 1 && index == 0)
            c.unknown = QStringLiteral("is an array: its elements are %1[1] to %1[%2]")
                            .arg(decl.fieldName(field))
                            .arg(f.count);
        else if (f.count == 1 && index > 0)
            c.unknown = QStringLiteral("is not an array");
        else if (index > f.count)
            c.unknown = QStringLiteral("has elements 1 to %1").arg(f.count);
        else {
            c.field = field;
            c.element = index > 0 ? index - 1 : 0;
        }
        return c;
    }
    if (index == 0) {
        for (int m = 0; m < decl.memos.size(); ++m) {
            if (base.compare(memoName(decl, m), Qt::CaseInsensitive) == 0 ||
                base.compare(QLatin1StringView(decl.memos[m].name), Qt::CaseInsensitive) == 0) {
                c.memo = m;
                return c;
            }
        }
    }
    c.unknown = QStringLiteral("is no field of %1 (whose fields are named %2:NAME)")
                    .arg(decl.label, decl.prefix);
    return c;
}

QString DataTool::setColumn(const FileDecl &decl, const Column &c, QStringView value)
{
    FileManager &f = m_ctx->file(decl.id);
    if (c.memo >= 0) {
        const int most = decl.memos[c.memo].maxLength;
        if (value.size() > most)
            return QStringLiteral("%1 %2 is longer than the memo (%3 characters at most)")
                .arg(c.name, quoted(value))
                .arg(most);
        f.memo(c.memo) = value.toString();
        return {};
    }
    const FieldParse parsed = parseField(decl, c.field, value, f.record(), c.element);
    if (!parsed)
        return QStringLiteral("%1 %2 %3").arg(c.name, quoted(value), parsed.refusal);
    return {};
}

bool DataTool::parseAssignments(const FileDecl &decl, const QStringList &assignments,
                                Assignments *out)
{
    for (const QString &a : assignments) {
        const qsizetype eq = a.indexOf(u'=');
        if (eq <= 0) {
            m_err << "ostrevan-data: " << quoted(a) << " is not FIELD=VALUE\n";
            return false;
        }
        const Column c = column(decl, QStringView(a).left(eq));
        if (!c.known()) {
            m_err << "ostrevan-data: " << c.name << ' ' << c.unknown << '\n';
            return false;
        }
        out->append({c, a.mid(eq + 1)});
    }
    return true;
}

int DataTool::namedRecord(const FileDecl &decl, const QStringList &keyValues, int *key,
                          Assignments *values)
{
    *key = namingKey(decl);
    if (*key < 0) {
        m_err << "ostrevan-data: " << decl.label
              << " has no unique key, so no record of it can be named\n";
        return UsageError;
    }
    const KeyDecl &k = decl.keys[*key];
    if (!parseAssignments(decl, keyValues, values))
        return UsageError;
    QList<int> given;
    for (const auto &[c, v] : *values)
        if (c.field >= 0 && k.components.contains(c.field) && !given.contains(c.field))
            given.append(c.field);
    if (given.size() != values->size() || given.size() != k.components.size()) {
        QStringList components;
        for (int c : k.components)
            components.append(decl.fieldName(c) + QStringLiteral("=VALUE"));
        m_err << "ostrevan-data: a record of " << decl.label << " is named by its key " << k.name
              << ": give " << components.join(u' ') << '\n';
        return UsageError;
    }
    return Done;
}

int DataTool::findRecord(const FileDecl &decl, int key, const Assignments &values)
{
    FileManager &f = m_ctx->file(decl.id);
    f.codec().clear(f.record());
    for (const auto &[c, v] : values) {
        if (const QString refusal = setColumn(decl, c, v); !refusal.isEmpty()) {
            m_err << "ostrevan-data: " << refusal << '\n';
            return Refused;
        }
    }
    const Result found = f.fetch(key);
    if (found.code() == Result::Code::NotFound) {
        QStringList named;
        for (const auto &[c, v] : values)
            named.append(c.name + u'=' + v);
        m_err << "ostrevan-data: " << decl.label << " has no record with " << named.join(u' ')
              << '\n';
        return Refused;
    }
    return found ? Done : Refused;
}

int DataTool::listFiles()
{
    struct Line
    {
        QString label, storage, count, note;
    };
    QList<Line> lines{{QStringLiteral("File"), QStringLiteral("Storage"), QStringLiteral("Records"), {}}};
    const Registry &registry = Registry::instance();
    StorageFolder &storage = m_database->storage();
    int status = Done;
    for (int i = 0; i < FileCount; ++i) {
        const FileDecl &decl = registry.file(FileId(i));
        Line line{decl.label, {}, {}, {}};
        if (decl.isAlias)
            line.note = QStringLiteral("alias of ") + registry.file(decl.aliasOf).label;
        if (decl.kind == StoreKind::Text) {
            line.storage = QStringLiteral("(named when used)");
            line.count = QStringLiteral("-");
            lines.append(line);
            continue;
        }
        FileManager &f = m_ctx->file(decl.id);
        line.storage = f.storageFileName();
        // Counting must not create a missing file, nor repair a damaged one.
        if (!storage.exists(line.storage)) {
            line.count = QStringLiteral("0");
        } else if (!f.open(false)) {
            line.count = QStringLiteral("?");
            status = Refused;
        } else {
            qint64 rows = 0;
            const StoreStatus st = f.table()->count(&rows);
            f.close();
            if (st.ok()) {
                line.count = QString::number(rows);
            } else {
                m_err << decl.label << ": " << st.text << '\n';
                line.count = QStringLiteral("?");
                status = Refused;
            }
        }
        lines.append(line);
    }
    qsizetype labelWidth = 0, storageWidth = 0, countWidth = 0;
    for (const Line &l : lines) {
        labelWidth = std::max(labelWidth, l.label.size());
        storageWidth = std::max(storageWidth, l.storage.size());
        countWidth = std::max(countWidth, l.count.size());
    }
    for (const Line &l : lines) {
        QString text = l.label.leftJustified(labelWidth) + QStringLiteral("  ") +
                       l.storage.leftJustified(storageWidth) + QStringLiteral("  ") +
                       l.count.rightJustified(countWidth);
        if (!l.note.isEmpty())
            text += QStringLiteral("  ") + l.note;
        m_out << text << '\n';
    }
    return status;
}

int DataTool::exportWorkbook(const FileDecl &decl, const QString &path)
{
    FileManager &f = m_ctx->file(decl.id);
    // A file that does not exist yet has no records; exporting must not create it.
    const bool exists = m_database->storage().exists(f.storageFileName());
    qint64 count = 0;
    if (exists) {
        if (!f.open(false))
            return Refused;
        if (const StoreStatus st = f.table()->count(&count); !st.ok()) {
            m_err << decl.label << ": " << st.text << '\n';
            f.close();
            return Refused;
        }
    }
    QString error;
    std::unique_ptr<XlsxExport> book;
    bool written = false;
    for (const bool zip64 : {false, true}) {
        book = std::make_unique<XlsxExport>(decl, path, zip64);
        written = book->begin(columnNames(decl), count, &error);
        if (exists) {
            f.setStart(decl.primaryKey());
            while (written) {
                const Result r = f.next();
                if (!r) {
                    written = r.code() == Result::Code::EndOfFile;
                    break;
                }
                written = book->addRecord(f.record(), f.memos(), &error);
            }
        }
        if (written)
            written = book->finish(&error);
        if (written || !book->needsZip64())
            break;
    }
    if (exists)
        f.close();
    if (!written) {
        m_err << "ostrevan-data: "
              << (error.isEmpty() ? QStringLiteral("the workbook %1 was not written").arg(path)
                                  : error + QStringLiteral("; nothing was written"))
              << '\n';
        return Refused;
    }
    m_out << decl.label << ": " << book->records() << (book->records() == 1 ? " record" : " records")
          << " written to " << path << '\n';
    return Done;
}

int DataTool::exportFile(const QString &label, const ExportOptions &options)
{
    const FileDecl *decl = keyedFile(label);
    if (!decl)
        return UsageError;
    if (!options.workbook.isEmpty())
        return exportWorkbook(*decl, options.workbook);
    FileManager &f = m_ctx->file(decl->id);
    if (options.bom)
        m_out << QChar(0xFEFF);
    m_out << csv::formatRow(columnNames(*decl)) << LineEnd;
    // A file that does not exist yet has no records; exporting must not create it.
    if (!m_database->storage().exists(f.storageFileName()))
        return Done;
    if (!f.open(false))
        return Refused;
    f.setStart(decl->primaryKey());
    for (;;) {
        const Result r = f.next();
        if (!r) {
            f.close();
            return r.code() == Result::Code::EndOfFile ? Done : Refused;
        }
        m_out << csv::formatRow(rowValues(*decl, f)) << LineEnd;
    }
}

int DataTool::importFile(const QString &label, const QString &path)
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
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(input.readAll());
    if (decoder.hasError()) {
        m_err << path << ": the file is not UTF-8 text; nothing was imported\n";
        return Refused;
    }
    QList<csv::Row> rows;
    QString error;
    if (!csv::parse(text, &rows, &error)) {
        m_err << path << ": " << error << "; nothing was imported\n";
        return Refused;
    }
    if (rows.isEmpty()) {
        m_err << path << ": no header row; nothing was imported\n";
        return Refused;
    }

    QList<Column> columns;
    for (const QString &name : rows.takeFirst().values) {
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

    FileManager &f = m_ctx->file(decl->id);
    if (!f.open())
        return Refused;
    int imported = 0;
    int refused = 0;
    for (const csv::Row &row : rows) {
        const QString prefix = QStringLiteral("row %1: ").arg(row.number);
        QStringList problems;
        if (row.values.size() != columns.size()) {
            problems.append(QStringLiteral("has %1 %2 where the header has %3 columns")
                                .arg(row.values.size())
                                .arg(row.values.size() == 1 ? QStringLiteral("value") : QStringLiteral("values"))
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
        }
        if (!problems.isEmpty()) {
            m_err << prefix << "refused: " << problems.join(QStringLiteral("; ")) << '\n';
            ++refused;
            continue;
        }
        m_sink->setPrefix(prefix);
        const int clash = clashOfBlankNumber(f);
        const Result r = clash >= 0 ? f.fail(15, {}, decl->keys[clash].description) : f.insert();
        m_sink->setPrefix({});
        if (r) {
            ++imported;
        } else {
            ++refused;
            // insert() leaves no reservation behind when it fails; this only makes sure.
            f.cancelInsert();
        }
    }
    f.close();
    m_out << decl->label << ": " << imported << (imported == 1 ? " record" : " records")
          << " imported, " << refused << (refused == 1 ? " row" : " rows") << " refused\n";
    return refused > 0 ? Refused : Done;
}

int DataTool::change(const QString &label, const QStringList &keyValues,
                     const QStringList &newValues)
{
    const FileDecl *decl = keyedFile(label);
    if (!decl)
        return UsageError;
    int key = -1;
    Assignments named;
    Assignments changes;
    if (int status = namedRecord(*decl, keyValues, &key, &named); status != Done)
        return status;
    if (!parseAssignments(*decl, newValues, &changes))
        return UsageError;
    RelationManager &relations = m_ctx->relations(decl->id);
    if (!relations.open())
        return Refused;
    int status = findRecord(*decl, key, named);
    if (status == Done) {
        QStringList problems;
        for (const auto &[c, v] : changes)
            if (const QString refusal = setColumn(*decl, c, v); !refusal.isEmpty())
                problems.append(refusal);
        if (!problems.isEmpty()) {
            m_err << "ostrevan-data: " << problems.join(QStringLiteral("; "))
                  << "; nothing was changed\n";
            status = Refused;
        } else if (!relations.update()) {
            status = Refused;
        } else {
            m_out << decl->label << ": record " << keyValues.join(u' ') << " changed\n";
        }
    }
    relations.close();
    return status;
}

int DataTool::remove(const QString &label, const QStringList &keyValues)
{
    const FileDecl *decl = keyedFile(label);
    if (!decl)
        return UsageError;
    int key = -1;
    Assignments named;
    if (int status = namedRecord(*decl, keyValues, &key, &named); status != Done)
        return status;
    RelationManager &relations = m_ctx->relations(decl->id);
    if (!relations.open())
        return Refused;
    int status = findRecord(*decl, key, named);
    if (status == Done) {
        if (relations.remove(false))
            m_out << decl->label << ": record " << keyValues.join(u' ') << " deleted\n";
        else
            status = Refused;
    }
    relations.close();
    return status;
}
