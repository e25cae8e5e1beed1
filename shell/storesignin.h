#pragma once

// Opening the store of the working folder at start-up: the folder's own files, or the database
// server its data source names. When the server wants a password that its password file does
// not hold, a small window asks for it; the answer comes back through a continuation, and the
// password is kept in memory only.

#include "datasource.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class MessageSink;
class QLabel;
class QLineEdit;
class QWidget;

class StoreSignIn final : public QObject
{
    Q_OBJECT

public:
    /// Called once: the opened store, or nullptr after a message saying why it did not open.
    using Done = std::function<void(std::unique_ptr<StorageFolder> storage)>;

    /// For the working folder \p folder; \p canAsk is false where nobody could answer a window
    /// (then a server that wants a password is refused with a message).
    StoreSignIn(QString folder, MessageSink &messages, bool canAsk = true);
    ~StoreSignIn() override;

    /// Reads the data source and opens its store, asking for a password when needed; \p done
    /// may be called before this returns.
    void start(Done done);
    /// The password window while it is shown.
    QWidget *window() const { return m_window; }

private:
    void fail(const QString &text);
    void askPassword();
    void tryPassword();
    void finish(std::unique_ptr<StorageFolder> storage);

    QString m_folder;
    MessageSink &m_messages;
    bool m_canAsk = true;
    DataSource m_source;
    Done m_done;
    QPointer<QWidget> m_window;
    QLineEdit *m_password = nullptr;
    QLabel *m_refusal = nullptr;
};
