#pragma once

// The use of a shared file by processes on any workstation, kept in a small side file with
// open-file-description locks: the kernel (or the file server) gives a lock back when the
// descriptor closes, so a process that dies, however it dies, leaves nothing held. Locks of two
// descriptors conflict even within one process.
//
// Byte 0 of the side file says how the file is used: shared holders lock it for reading, an
// exclusive holder for writing. Each holder also locks one of the name slots after it and writes
// its workstation and login there (written anew when the station's login changes), so that a
// refusal can say who holds the file, followed by a token drawn for this hold alone, so that a
// record of the hold (slot and token) tells whether that very holder still lives.

#include "stationname.h"

#include <QString>
#include <QStringList>

class SideLock final
{
public:
    explicit SideLock(QString path);
    ~SideLock();
    SideLock(const SideLock &) = delete;
    SideLock &operator=(const SideLock &) = delete;

    /// Takes a shared hold; false while another holder has the file exclusively.
    bool lockShared();
    /// Takes the only hold; false while anyone else holds the file.
    bool lockExclusive();
    /// Gives the hold back.
    void unlock();
    bool held() const { return m_fd >= 0; }

    /// "workstation (login)" of every holder other than this one.
    QStringList holders() const;
    /// The name slot this holder locked (-1: none) and the token written in it.
    int slot() const { return m_slot; }
    const QByteArray &token() const { return m_token; }
    const QString &path() const { return m_path; }
    /// True while the holder that wrote \p token into slot \p slot of the side file \p path
    /// still holds it; false once it gave the hold back or ended, however it ended.
    static bool stillHeld(const QString &path, int slot, const QByteArray &token);

    /// The error text when the side file cannot be used.
    const QString &error() const { return m_error; }

private:
    bool take(short type);
    /// Writes holderName() into this holder's name slot.
    void writeName();

    QString m_path;
    int m_fd = -1;
    int m_slot = -1;
    int m_watch = 0; ///< renames the slot when the station's login changes
    QByteArray m_token;
    QString m_error;
};
