// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/ImapConnection.h"

#include <QString>
#include <functional>
#include <vector>

namespace kvorn {

/// What SELECT told about a folder.
struct ImapFolderState
{
    quint32 uidValidity = 0;
    quint32 uidNext = 0;
    quint64 highestModSeq = 0;
    quint32 exists = 0;
};

/// Takes what an untagged response says about the selected folder; true when it said
/// something.
bool takeFolderResponse(const QByteArray &response, ImapFolderState &state);

/// Logs on to the account (LOGIN) and selects its folder; `done` gets an empty text on
/// success, else why it failed. A folder without UIDVALIDITY counts as a failure: its
/// messages could never be told apart safely later.
void imapLogOnAndSelect(ImapConnection &connection, const MailAccount &account,
                        ImapFolderState &state, std::function<void(const QString &)> done);

/// One message as the check lists it.
struct ImapListedMessage
{
    quint32 sequence = 0;
    quint32 uid = 0;
    qint64 size = 0;
    QString header;
    /// Why the message cannot be processed (a UID that is missing, repeated or out of
    /// range); empty for an ordinary message.
    QString fault;
};

/// The headers of a folder's messages, fetched with one command.
class ImapMailboxFetch : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 lineBytes = 8 * 1024 * 1024;
        qint64 messageBytes = 64 * 1024 * 1024;
        qsizetype messageLines = 1 << 20;
        std::int32_t rows = 100000;
        int timeLimitMs = 20000;
    };
    struct Result
    {
        /// Empty on success.
        QString error;
        ImapFolderState folder;
        std::vector<ImapListedMessage> messages;
        /// Lines the status box should show (skipped messages, a cut-off listing).
        QStringList notes;
    };

    explicit ImapMailboxFetch(QObject *parent = nullptr);

    void start(const MailAccount &account, const Limits &limits, std::function<void(Result)> done);
    /// Ends the connection; `done` is not called.
    void stop();
    ImapConnection &connection() { return m_connection; }

private:
    void fetch();
    void takeFetch(const QByteArray &response, bool oversized);
    void finish(const QString &error);

    ImapConnection m_connection;
    MailAccount m_account;
    Limits m_limits;
    Result m_result;
    std::function<void(Result)> m_done;
    quint64 m_serial = 0;
};

} // namespace kvorn
