// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/ImapMailbox.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <vector>

namespace kvorn {

/// Takes marked messages out of an IMAP folder: moves them to the Junk folder (the one
/// marked \Junk, else "Junk", created when missing) with UID MOVE, or with UID COPY,
/// UID STORE \Deleted and UID EXPUNGE where MOVE is missing; or deletes them.
///
/// Every command that touches messages names UIDs of the given rows only, and only while
/// the folder still has the UIDVALIDITY the rows were listed under. A message counts as
/// taken only when a search afterwards no longer finds it (and, when the server reports
/// what it copied, it was among those).
class ImapJunkMover : public QObject
{
    Q_OBJECT

public:
    struct Item
    {
        quint64 rowKey = 0;
        quint32 uid = 0;
        quint32 uidValidity = 0;
    };
    struct Result
    {
        /// Why nothing at all was taken (log-on refused, connection lost); empty otherwise.
        QString error;
        /// The rows whose messages left the folder as asked.
        std::vector<quint64> taken;
        /// The rows left alone, each with the reason.
        QHash<quint64, QString> kept;
    };

    explicit ImapJunkMover(QObject *parent = nullptr);

    /// `deleteInstead`: delete the messages rather than move them to Junk.
    void start(const MailAccount &account, std::vector<Item> items, bool deleteInstead,
               int timeLimitMs, std::function<void(Result)> done);
    /// Ends the connection; `done` is not called.
    void stop();

private:
    void searchPresent();
    void findJunk();
    void createJunk();
    void take();
    void copyThenExpunge();
    void expunge();
    void confirm();
    void keepAll(const QString &why);
    void finish(const QString &error);
    /// Sends a command whose completion goes to `then` while the run is the same.
    void send(const QByteArray &command,
              std::function<void(const ImapConnection::Completion &)> then);

    ImapConnection m_connection;
    MailAccount m_account;
    std::vector<Item> m_items;
    bool m_delete = false;
    ImapFolderState m_folder;
    /// The UIDs still to act on: rows of this UIDVALIDITY that the folder still has.
    std::vector<quint32> m_present;
    QByteArray m_junk;
    bool m_junkSeen = false;
    /// UIDs the server said it copied (COPYUID); empty when it did not say.
    std::vector<quint32> m_copied;
    bool m_copiedKnown = false;
    Result m_result;
    std::function<void(Result)> m_done;
    quint64 m_serial = 0;
};

} // namespace kvorn
