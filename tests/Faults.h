#pragma once

#include <QString>
#include <QtGlobal>

class QProcess;

// Faults the tests make on purpose: a full disk (a limit on the size of files), allocations that
// fail (a limit on the address space), a user without root's rights and files only their owner
// may read. POSIX systems make them with resource limits, effective ids and file modes; where
// they can't be made, the tests that need them skip, saying why (QUARVEL_REQUIRE_FAULTS).
namespace quarvel::test {

// Null where the faults can be made; otherwise why not.
const char* faultsUnavailable();

// Files may grow to `bytes` at most while this lives: a full disk, even for root. Keep test
// output out of its lifetime (the log is a file too).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    quint64 m_old = 0;
    void (*m_oldHandler)(int) = nullptr;
};

// The same limit for a child process, from its start.
void limitFileSize(QProcess& child, qint64 bytes);

// While this lives the process may map only `extra` more bytes: allocations beyond fail.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(qint64 extra);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    bool isSet() const { return m_set; }

private:
    quint64 m_old = 0;
    bool m_set = false;
};

// While this lives the process acts as an ordinary user, so that file permissions apply even
// when the tests run as root; `folder` and everything in it is handed to that user first. Does
// nothing for a user that is not root.
class OrdinaryUser
{
public:
    explicit OrdinaryUser(const QString& folder);
    ~OrdinaryUser();
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

private:
    bool m_switched = false;
};

} // namespace quarvel::test

// Skips the test where the faults above can't be made.
#define QUARVEL_REQUIRE_FAULTS()                                                                   \
    do {                                                                                           \
        if (const char* why = quarvel::test::faultsUnavailable())                                  \
            QSKIP(why);                                                                            \
    } while (false)
