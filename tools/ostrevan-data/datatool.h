#pragma once

// The administrator's operations on the data files of one working folder: list the files,
// export a file as comma-separated values, import records from them, and change or delete a
// record with the referential rules of its relations.

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class Context;
class Database;
class FileUpgrade;
class QTextStream;
class StorageFolder;
class StreamMessageSink;
struct FileDecl;

class DataTool final
{
public:
    /// Exit statuses of the tool.
    enum Status : int
    {
        Done = 0,
        Refused = 1,    ///< the data layer or the input refused (part of) the work
        UsageError = 2, ///< the command line names no such command, file or field
    };

    /// Works on the files of \p folder, writing results to \p out and messages to \p err.
    DataTool(const QString &folder, QTextStream &out, QTextStream &err);
    /// Works on the stores of \p storage (a folder's files or a server's tables).
    DataTool(std::unique_ptr<StorageFolder> storage, QTextStream &out, QTextStream &err);
    ~DataTool();

    /// How export writes a file.
    struct ExportOptions
    {
        bool bom = false; ///< CSV: starts with a UTF-8 byte-order mark
        QString workbook; ///< when set: an XLSX workbook written to this path instead of CSV
    };

    /// Runs the command line \p args (without the program's name); returns the exit status.
    static int run(const QStringList &args, QTextStream &out, QTextStream &err);
    static QString usage();

    /// Every declared file with its storage name and record count. Files that do not exist are
    /// counted 0 and not created.
    int listFiles();
    /// The file \p label as CSV: a header of field names, then the records in primary key
    /// order (storage order when there is no primary key); or the same as a workbook.
    int exportFile(const QString &label, const ExportOptions &options);
    /// Inserts one record per row of the CSV file \p path ("-": standard input), all in one
    /// transaction: every refused row is reported with its row number, and then nothing is
    /// stored. A row whose link names no record of its parent file is refused. The run stops at
    /// the first row the file cannot take for another reason (a full disk). With \p dryRun
    /// every row is checked and nothing is stored.
    int importFile(const QString &label, const QString &path, bool dryRun = false);
    /// Gives the user \p loginName of the folder's store of users and rights (created when
    /// there is none, and the store with it) a new password and the administrator flag; every
    /// other user and right stays. The password is asked twice on a terminal, else read from
    /// the first line of standard input.
    int resetAdmin(const QString &loginName);
    /// Checks the files \p labels (all when empty): store pages, keys, and records whose parent
    /// is missing; every problem on its own line. Refused when anything is wrong.
    int check(const QStringList &labels);
    /// Rebuilds every key of the files \p labels (all when empty), each held alone.
    int build(const QStringList &labels);
    /// Compacts the files \p labels (all when empty), each held alone.
    int pack(const QStringList &labels);
    /// Writes the example file of \p label and runs the repair program on the file, waiting
    /// for it; says what it recovered.
    int repair(const QString &label);
    /// Backs the folder up into \p target, every copy verified.
    int backup(const QString &target);
    /// Replaces the folder's files by the backup in \p source.
    static int restore(const QString &folder, const QString &source, QTextStream &out,
                       QTextStream &err);
    /// "migrate --to URL" copies the SQLite files of \p folder into the server's schema, which
    /// must hold no records; "migrate --from URL" copies the server's schema into \p folder,
    /// which must hold no data files. Every record is copied in one go or none, and counted.
    static int migrate(const QString &folder, const QStringList &words, QTextStream &out,
                       QTextStream &err);

    /// Changes the record whose unique key has the values \p keyValues ("FIELD=VALUE") by
    /// \p newValues, with the update rules of \p label's relations.
    int change(const QString &label, const QStringList &keyValues, const QStringList &newValues);
    /// Deletes the record whose unique key has the values \p keyValues, with the delete rules
    /// of \p label's relations.
    int remove(const QString &label, const QStringList &keyValues);

private:
    /// A column of a CSV header or a field named on the command line.
    struct Column
    {
        QString name;    ///< as it was given
        int field = -1;  ///< index into the file's fields, or -1
        int element = 0; ///< array element, from 0
        int memo = -1;   ///< index into the file's memos, or -1
        QString unknown; ///< why the name is no column of the file

        bool known() const { return field >= 0 || memo >= 0; }
        bool sameAs(const Column &o) const
        {
            return field == o.field && element == o.element && memo == o.memo;
        }
    };

    using Assignments = QList<std::pair<Column, QString>>;

    /// A value as a message quotes it: on one line and not too long to read.
    static QString quoted(QStringView value);
    /// After a change of \p decl's record from \p oldRecord, says which child files still
    /// hold the old value of a link whose relation has no update rule, and how many records.
    void warnOfKeptChildren(const FileDecl &decl, const QByteArray &oldRecord);

    /// The file labelled \p label, when it is a keyed store; else says why and gives nullptr.
    const FileDecl *keyedFile(const QString &label);
    Column column(const FileDecl &decl, QStringView name) const;
    /// Puts \p value into column \p c of the file's buffer; the refusal naming the column and
    /// the value when it does not fit.
    QString setColumn(const FileDecl &decl, const Column &c, QStringView value);
    /// Reads "FIELD=VALUE" words into \p out; false (and says why) for an unknown field.
    bool parseAssignments(const FileDecl &decl, const QStringList &assignments, Assignments *out);
    /// Checks that \p keyValues give every component of the key that names a record of the
    /// file (the primary key, else the first unique key), before anything is opened.
    int namedRecord(const FileDecl &decl, const QStringList &keyValues, int *key,
                    Assignments *values);
    /// The records of \p decl as the workbook \p path, in the order of exportFile().
    int exportWorkbook(const FileDecl &decl, const QString &path);
    /// True (after saying which file to use) when \p decl is an alias: changes and deletes go
    /// through the file itself, whose relations keep child records with their parent.
    bool refusedAlias(const FileDecl &decl);
    /// The refusal when column \p c, just set in the file's buffer, is left blank although the
    /// file numbers its records by it or a relation links child records to it; else empty.
    QString heldKeyLeftBlank(const FileDecl &decl, const Column &c);
    /// Reads the record whose key \p key has \p values into the file's buffer.
    int findRecord(const FileDecl &decl, int key, const Assignments &values);

    QTextStream &m_out;
    QTextStream &m_err;
    std::unique_ptr<StreamMessageSink> m_sink;
    /// The files named by \p labels (all keyed files when empty); false after saying which
    /// label names none.
    bool chosenFiles(const QStringList &labels, QList<int> *files);

    std::unique_ptr<Database> m_database;
    std::unique_ptr<FileUpgrade> m_upgrade;
    std::unique_ptr<Context> m_ctx;
};
