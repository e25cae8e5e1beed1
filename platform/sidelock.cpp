/*
 * Holds a side file with open-file-description locks: byte 0 is locked shared or exclusive, and
 * each holder also write-locks one of 256 slots of 128 bytes from offset 512, holding its name and
 * a random token. Others list the names in held slots, or check through stillHeld whether a slot
 * and token still belong to the same hold.
 */
#include "sidelock.h"

#include "wholefile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr off_t SlotStart = 512;
constexpr off_t SlotBytes = 128;
constexpr int Slots = 256;

// Never waits: F_OFD_SETLK fails at once on a conflict. With test, found gets the type of a
// conflicting lock, or F_UNLCK when none.
bool setLock(int fd, short type, off_t start, off_t length, bool test = false,
             short *found = nullptr)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (test) {
        if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
            return false;
        *found = fl.l_type;
        return true;
    }
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

} // namespace

SideLock::SideLock(QString path)
    : m_path(std::move(path))
{
}

SideLock::~SideLock()
{
    unlock();
}

// Any earlier hold is given back first, so changing a shared hold to an exclusive one is not one
// step. Without a free slot the hold still succeeds, with no name written.
bool SideLock::take(short type)
{
    unlock();
    const QByteArray native = QFile::encodeName(m_path);
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QFile::setPermissions(m_path, wholefile::SharedPermissions);
    if (!setLock(fd, type, 0, 1)) {
        m_error = QStringLiteral("the file is in use");
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // A name slot: the first one nobody holds.
    for (int i = 0; i < Slots; ++i) {
        if (!setLock(fd, F_WRLCK, SlotStart + i * SlotBytes, SlotBytes))
            continue;
        m_slot = i;
        // stillHeld compares this token, telling this hold from a later one in the same slot.
        m_token = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        writeName();
        m_watch = watchHolderName([this] { writeName(); });
        break;
    }
    return true;
}

void SideLock::writeName()
{
    if (m_fd < 0 || m_slot < 0)
        return;
    // The name ends at its first zero byte; the hold's token follows it.
    QByteArray padded = holderName().left(SlotBytes - m_token.size() - 2) + '\0' + m_token;
    // Example: a 16-digit token leaves the name at most 110 bytes; with its zero, the token and
    // one more zero that makes 128.
    padded.append(SlotBytes - padded.size(), '\0');
    if (pwrite(m_fd, padded.constData(), size_t(SlotBytes), SlotStart + m_slot * SlotBytes) !=
        SlotBytes) {
        // A slot without this holder's name would name nobody; it is given back instead.
        setLock(m_fd, F_UNLCK, SlotStart + m_slot * SlotBytes, SlotBytes);
        m_slot = -1;
    }
}

bool SideLock::lockShared()
{
    return take(F_RDLCK);
}

bool SideLock::lockExclusive()
{
    return take(F_WRLCK);
}

// Resetting slot and token makes writeName do nothing until take succeeds again.
void SideLock::unlock()
{
    if (m_watch)
        unwatchHolderName(m_watch);
    m_watch = 0;
    if (m_fd >= 0)
        ::close(m_fd); // gives back every lock of this descriptor
    m_fd = -1;
    m_slot = -1;
    m_token.clear();
}

// A fresh descriptor sees the slot's write lock of any holder, this process's included; an
// unopenable file or unlocked slot gives false.
bool SideLock::stillHeld(const QString &path, int slot, const QByteArray &token)
{
    if (slot < 0 || slot >= Slots || token.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const off_t at = SlotStart + slot * SlotBytes;
    short found = F_UNLCK;
    bool held = setLock(fd, F_RDLCK, at, SlotBytes, true, &found) && found != F_UNLCK;
    if (held) {
        // A slot given back and taken again belongs to another holder, with its own token.
        char buffer[SlotBytes];
        const ssize_t n = pread(fd, buffer, size_t(SlotBytes), at);
        const QByteArray slotBytes(buffer, n > 0 ? n : 0);
        const qsizetype nameEnd = slotBytes.indexOf('\0');
        const qsizetype tokenEnd = slotBytes.indexOf('\0', nameEnd + 1);
        // The token is the bytes between the first and second zero, or to the end when no second
        // zero was read.
        held = nameEnd >= 0 &&
               slotBytes.mid(nameEnd + 1,
                             (tokenEnd < 0 ? slotBytes.size() : tokenEnd) - nameEnd - 1) == token;
    }
    ::close(fd);
    return held;
}

// The own slot is skipped because the fresh descriptor would see it as locked; each other name
// comes once, in slot order.
QStringList SideLock::holders() const
{
    QStringList names;
    const QByteArray native = QFile::encodeName(m_path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return names;
    for (int i = 0; i < Slots; ++i) {
        if (i == m_slot)
            continue;
        const off_t at = SlotStart + i * SlotBytes;
        short found = F_UNLCK;
        if (!setLock(fd, F_RDLCK, at, SlotBytes, true, &found) || found == F_UNLCK)
            continue;
        char buffer[SlotBytes];
        const ssize_t n = pread(fd, buffer, size_t(SlotBytes), at);
        if (n <= 0)
            continue;
        const QString name = QString::fromUtf8(buffer, int(strnlen(buffer, size_t(n))));
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    ::close(fd);
    return names;
}
