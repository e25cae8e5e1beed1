#pragma once

// The program-wide objects and values, and the start-up and shut-down order around the frame.

#include "database.h"
#include "errormanager.h"
#include "fileupgrade.h"
#include "fuzzymatcher.h"
#include "security.h"
#include "settingsfile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Context;
class Main;
class MessageSink;

class Program final : public QObject
{
    Q_OBJECT

public:
    /// Program-wide objects for the working folder \p folder, showing messages through
    /// \p messages. Nothing is opened before startUp().
    Program(const QString &folder, MessageSink &messages,
            PasswordHasher::Cost cost = PasswordHasher::Cost::Interactive);
    ~Program() override;

    /// The store the program's data lives in (the working folder's files when none is given),
    /// given before startUp().
    void setStorage(std::unique_ptr<StorageFolder> storage) { m_storage = std::move(storage); }
    /// Runs the start-up steps and opens the frame, then calls \p started with it; ended() is
    /// the caller's cue to call shutDown(). \p started gets nullptr, after a message saying
    /// why, when start-up ends before the frame (a folder with data and no usable store of
    /// users and rights). When the program stopped while opening a file last time, the
    /// maintenance window comes first, and the start goes on when it is closed.
    void startUp(const std::function<void(Main *)> &started);
    /// startUp() for a caller that takes the frame at once: nullptr also while the start waits
    /// for the maintenance window.
    Main *startUp();
    /// The process's exit status: 0 once a user was let into the frame, 1 when start-up or
    /// the login ended the program first (store unusable, login cancelled, access refused).
    int exitStatus() const;
    /// Runs the shut-down steps once the frame has closed.
    void shutDown();

    Database &database() { return *m_database; }
    /// The main procedure chain's context (the frame's).
    Context &mainContext() { return *m_mainContext; }
    MessageSink &messages() { return m_messages; }
    ErrorManager &errors() { return m_errors; }
    FuzzyMatcher &fuzzy() { return m_fuzzy; }
    SettingsFile &settings() { return *m_settings; }
    /// The named column layouts of the lists, "ListFormats.INI" in the working folder: kept
    /// apart from the settings file, which holds window placement only.
    SettingsFile &listFormats() { return *m_listFormats; }
    Security &security() { return m_security; }
    /// The layout-upgrade component the data files were declared to.
    FileUpgrade &upgrade() { return *m_upgrade; }
    Main *frame() const { return m_frame; }

    /// The name given to the security component, also the first part of the login title.
    QString securityAppName = QStringLiteral("Ostrevan");
    /// The login of the user at the keyboard; 0 while nobody is logged in.
    qint32 loginHandle = 0;
    /// Active logins in login order.
    QList<qint32> loginStack;
    /// The number of the shop's own company record, read when the frame opens.
    qint32 defaultCompanyNbr = 0;
    /// A user was let into the frame (set by the frame's access check).
    bool admitted = false;

Q_SIGNALS:
    /// The frame has closed; \p status is exitStatus().
    void ended(int status);

private:
    void createCompany(const QString &name);
    bool prepareSecurity();
    void createTranslations();
    void checkDataFiles(const std::function<void()> &next);
    Main *openFrame();
    void fullUpgradePass();

    QString m_folder;
    MessageSink &m_messages;
    ErrorManager m_errors;
    FuzzyMatcher m_fuzzy;
    std::unique_ptr<SettingsFile> m_settings;
    std::unique_ptr<SettingsFile> m_listFormats;
    Security m_security;
    std::unique_ptr<StorageFolder> m_storage;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<Context> m_mainContext;
    std::unique_ptr<FileUpgrade> m_upgrade;
    QPointer<Main> m_frame;
    bool m_shutDown = false;
};
