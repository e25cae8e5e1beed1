// Setting an administrator's password from the command line, for a shop whose store of users
// and rights was lost or whose administrators forgot their passwords. Whoever can run this can
// read and write the working folder anyway.

#include "datatool.h"

#include "database.h"
#include "securitystore.h"
#include "terminal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

// An interactive run asks for the password twice and refuses if the two differ. Otherwise one line
// is read from the input, so a password can be piped in. The length is checked before the store is
// touched. A damaged store is renamed aside and then opened again.
int DataTool::resetAdmin(const QString &loginName)
{
    const QString folder = m_database->folder();
    const QString path = QDir(folder).filePath(SecurityStore::fileName());
    QString password;
    if (terminal::interactive()) {
        m_err << "New password for " << loginName << ": ";
        m_err.flush();
        password = terminal::readLine(true);
        m_err << "The same password again: ";
        m_err.flush();
        if (terminal::readLine(true) != password) {
            m_err << "ostrevan-data: the two passwords differ; nothing was changed\n";
            return Refused;
        }
    } else {
        password = terminal::readLine(false);
    }
    if (!SecurityStore::isLongEnough(password)) {
        m_err << "ostrevan-data: the password must have at least "
              << SecurityStore::MinimumPasswordLength << " characters; nothing was changed\n";
        return Refused;
    }

    SecurityStore store(path);
    SecurityStatus opened = store.open();
    QString movedTo;
    // The name of the moved file ends in the current date and time as yyyyMMdd-HHmmss, so an
    // earlier damaged copy is not overwritten.
    if (opened.code == SecurityCode::StoreDamaged) {
        // Kept beside the new store rather than deleted: it may still be worth restoring.
        movedTo = path + QStringLiteral(".damaged-") +
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (!QFile::rename(path, movedTo)) {
            m_err << "ostrevan-data: " << QDir::toNativeSeparators(path)
                  << " is damaged and could not be moved aside; nothing was changed\n";
            return Refused;
        }
        // After the rename, nothing is left at path, so this second open meets no damaged file
        // there.
        opened = store.open();
    }
    if (!opened.ok()) {
        m_err << "ostrevan-data: " << opened.text << "\n";
        return Refused;
    }
    // Users are counted before the reset. If the login already existed, it is among them.
    const int others = int(store.users().size());
    bool created = false;
    const SecurityStatus s = store.resetAdministrator(loginName, password, &created);
    if (!s.ok()) {
        m_err << "ostrevan-data: " << s.text << " Nothing was changed.\n";
        return Refused;
    }
    if (!movedTo.isEmpty())
        m_out << "The damaged " << SecurityStore::fileName() << " was moved aside to "
              << QDir::toNativeSeparators(movedTo) << ".\n";
    const QString name = store.user(s.userId)->loginName;
    if (created)
        m_out << "Created the administrator " << name << " in " << QDir::toNativeSeparators(path)
              << " with the new password";
    else
        m_out << name << " is an administrator with the new password";
    // Example: 3 users before. If the login was new, 3 are kept; if it already existed, 2 are
    // kept.
    const int kept = created ? others : others - 1;
    if (kept > 0)
        m_out << "; " << kept << (kept == 1 ? " other user was" : " other users were")
              << " kept with their rights";
    m_out << ".\n";
    return Done;
}
