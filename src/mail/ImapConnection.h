// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mail/MailSettings.h"
#include "mail/TcpClientSocket.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

namespace kvorn {

/// One value of an IMAP response: an atom (numbers and flags included), a string (quoted
/// or literal), NIL, or a parenthesised list.
struct ImapValue
{
    enum class Kind
    {
        Atom,
        String,
        Nil,
        List
    };
    Kind kind = Kind::Atom;
    QByteArray text;
    std::vector<ImapValue> items;

    bool isAtom(const char *word) const
    {
        return kind == Kind::Atom && text.compare(word, Qt::CaseInsensitive) == 0;
    }
    /// The value as an unsigned 32-bit number (UIDs, counts); nothing when it is none.
    std::optional<quint32> number() const;
};

/// Splits one whole response (literals included, as they arrived) into its values. Nothing
/// when it does not parse: a literal that runs past the end, an unbalanced list.
std::optional<std::vector<ImapValue>> parseImapResponse(QByteArrayView response);

/// A string as an IMAP quoted string.
QByteArray imapQuoted(const QString &text);

/// A set of UIDs in IMAP's compact form ("3:5,9"), sorted; empty for none.
QByteArray imapUidSet(std::vector<quint32> uids);
/// The UIDs of a set such as "3:5,9"; nothing when it does not parse or names more than
/// `most` of them (a server could name billions in a few bytes).
std::optional<std::vector<quint32>> parseImapUidSet(QByteArrayView set, std::size_t most);

/// One IMAP connection on the mail filter's TCP client socket: connect (plain, TLS from
/// the start, or STARTTLS), then one tagged command at a time. It assembles responses with
/// their literals ("{n}" and n raw bytes), bounds the line, literal and response sizes,
/// keeps the time limit, and hands every untagged response to the client.
class ImapConnection : public QObject
{
    Q_OBJECT

public:
    /// The end of a tagged command: "OK", "NO" or "BAD", and the rest of its line.
    struct Completion
    {
        QByteArray status;
        QByteArray text;
        bool ok() const { return status == "OK"; }
    };
    using Done = std::function<void(const Completion &)>;
    /// An untagged response, without "* " (literals inside, as they arrived). `oversized`:
    /// a literal in it was longer than the literal limit; it was read past and stands
    /// there empty.
    using Untagged = std::function<void(const QByteArray &response, bool oversized)>;
    using Failed = std::function<void(const QString &why)>;

    explicit ImapConnection(QObject *parent = nullptr);
    ~ImapConnection() override;

    /// Connects to the account's IMAP server and calls `ready` once the greeting (and, for
    /// STARTTLS, the handshake) is through; `failed` ends the connection for any reason.
    void open(const MailAccount &account, std::function<void()> ready, Failed failed);
    /// Sends a command with a new tag; `done` gets its completion. False (nothing sent)
    /// when no connection is open or the command holds CR or LF.
    bool command(const QByteArray &text, Done done);
    /// Logs on with LOGIN; a refusal reaches `done` as a completion that is not OK.
    bool login(const QString &user, const QString &password, Done done);
    /// Where untagged responses go; set before the command that brings them.
    void setUntagged(Untagged handler) { m_untagged = std::move(handler); }
    /// Ends the connection; nothing arriving later is handed over.
    void close();
    bool isOpen() const { return m_socket.isOpen() && m_state != State::Idle; }
    /// The capabilities the server announced last (upper case).
    const QList<QByteArray> &capabilities() const { return m_capabilities; }
    bool hasCapability(const char *name) const;
    /// Asks CAPABILITY when the server did not announce them yet; `done` as for `command`.
    void ensureCapabilities(Done done);

    void setTimeLimit(int ms) { m_timeLimit.setInterval(ms); }
    /// The longest line, literal, and whole response (all its literals) that may arrive.
    void setLimits(qint64 lineBytes, qint64 literalBytes, qint64 responseBytes);
    TcpClientSocket &socket() { return m_socket; }

private:
    enum class State
    {
        Idle,
        Greeting,
        StartTls,
        Handshake,
        Open
    };

    void onData();
    void onError(int number, const QString &description);
    void onEncrypted();
    void assemble();
    void dispatch(const QByteArray &response, bool oversized);
    void takeCapabilities(QByteArrayView text);
    void fail(const QString &why);

    TcpClientSocket m_socket;
    QTimer m_timeLimit;
    State m_state = State::Idle;
    QByteArray m_buffer;
    QByteArray m_response;
    qint64 m_literalLeft = 0;
    /// Bytes of an oversized literal still to be read past.
    qint64 m_discardLeft = 0;
    bool m_oversized = false;
    qint64 m_lineLimit = 8 * 1024 * 1024;
    qint64 m_literalLimit = 64 * 1024 * 1024;
    qint64 m_responseLimit = 64 * 1024 * 1024;
    quint64 m_serial = 0;
    int m_tagNumber = 0;
    QByteArray m_tag;
    Done m_done;
    Untagged m_untagged;
    std::function<void()> m_ready;
    Failed m_failed;
    QList<QByteArray> m_capabilities;
    QString m_host;
    bool m_startTls = false;
};

} // namespace kvorn
