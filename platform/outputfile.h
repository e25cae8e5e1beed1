#pragma once

// A file the program or a tool writes for the user under a name the user gave: a PDF of a
// printout, a workbook of an export. A mistyped name must never cost the shop a file: an
// existing file is replaced only when it is a file of the same kind, so a data file, the store
// of users and rights, a lock or a settings file is refused by name. The output is written
// under a temporary name beside its target and takes the target's name only once it is complete
// and on the disk, so a failure (a full disk) leaves the old file, or nothing, in place.

#include <QString>

class OutputFile final
{
public:
    /// What an output file holds, and so what an existing file must be for it to be replaced.
    enum class Kind : quint8
    {
        Pdf,      ///< a PDF document
        Workbook, ///< a spreadsheet workbook (a zip holding the workbook's parts)
    };

    /// An output of \p kind to be written to \p path; nothing is touched until begin().
    OutputFile(const QString &path, Kind kind);
    /// Removes the temporary file unless commit() put it in place.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    /// Checks the target and makes an empty temporary file beside it, readable and writable by
    /// owner and group only. False, with \p error naming the file and saying why, when the
    /// target's folder does not exist, the target is not a plain file, or it is a file of
    /// another kind.
    bool begin(QString *error);
    /// The file to write between begin() and commit().
    const QString &temporaryPath() const { return m_temporary; }
    /// Puts the written temporary file on the disk and in place under the target's name. False,
    /// with \p error saying why, when it cannot be (the temporary file is then removed and the
    /// target left as it was).
    bool commit(QString *error);
    /// The target as the user named it, for messages.
    const QString &path() const { return m_path; }

    /// Returns true when the file at \p path holds a file of \p kind.
    static bool holds(const QString &path, Kind kind);

private:
    bool checkTarget(QString *error) const;
    void removeTemporary();

    QString m_path;   ///< as given
    QString m_target; ///< the file that is replaced: \p path, or where a link there points
    QString m_temporary;
    Kind m_kind;
};
