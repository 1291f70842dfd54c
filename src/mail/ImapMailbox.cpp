// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/ImapMailbox.h"

#include "core/TextFile.h"

#include <QHash>
#include <QPointer>

namespace kvorn {

namespace {
/// The argument of a response code ("OK [UIDNEXT 7] ..."); the parser keeps the bracketed
/// code as one atom.
std::optional<QByteArray> codeArgument(const std::vector<ImapValue> &values, const char *code)
{
    if (values.size() < 2 || !values[0].isAtom("OK") || values[1].kind != ImapValue::Kind::Atom)
        return std::nullopt;
    const QByteArray prefix = QByteArray("[") + code + ' ';
    const QByteArray &t = values[1].text;
    if (!t.endsWith(']') || t.size() <= prefix.size() ||
        t.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return t.sliced(prefix.size(), t.size() - prefix.size() - 1);
}

std::optional<quint32> codeNumber(const std::vector<ImapValue> &values, const char *code)
{
    const auto a = codeArgument(values, code);
    if (!a)
        return std::nullopt;
    return ImapValue{ImapValue::Kind::Atom, *a, {}}.number();
}

std::optional<quint64> codeNumber64(const std::vector<ImapValue> &values, const char *code)
{
    const auto a = codeArgument(values, code);
    if (!a || a->isEmpty() || a->size() > 19)
        return std::nullopt;
    for (char d : *a)
        if (d < '0' || d > '9')
            return std::nullopt;
    return a->toULongLong();
}

QString refusal(const char *what, const ImapConnection::Completion &c)
{
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(what), QString::fromLatin1(c.status),
             QString::fromUtf8(c.text.left(300)));
}
} // namespace

bool takeFolderResponse(const QByteArray &response, ImapFolderState &state)
{
    const auto values = parseImapResponse(response);
    if (!values || values->empty())
        return false;
    const auto &v = *values;
    if (v.size() >= 2 && v[1].isAtom("EXISTS")) {
        if (const auto n = v[0].number()) {
            state.exists = *n;
            return true;
        }
        return false;
    }
    if (const auto n = codeNumber(v, "UIDVALIDITY")) {
        state.uidValidity = *n;
        return true;
    }
    if (const auto n = codeNumber(v, "UIDNEXT")) {
        state.uidNext = *n;
        return true;
    }
    if (const auto n = codeNumber64(v, "HIGHESTMODSEQ")) {
        state.highestModSeq = *n;
        return true;
    }
    return false;
}

void imapLogOnAndSelect(ImapConnection &connection, const MailAccount &account,
                        ImapFolderState &state, std::function<void(const QString &)> done)
{
    QPointer<ImapConnection> c(&connection);
    const bool sent = connection.login(
        account.AcctUser, account.AcctPass,
        [c, &state, folder = imapFolderOf(account), done](const ImapConnection::Completion &r) {
            if (!c)
                return;
            if (!r.ok()) {
                done(refusal("LOGIN", r));
                return;
            }
            state = ImapFolderState{};
            c->setUntagged([&state](const QByteArray &response, bool) {
                takeFolderResponse(response, state);
            });
            const bool selectSent = c->command(
                "SELECT " + imapQuoted(folder),
                [c, &state, done](const ImapConnection::Completion &s) {
                    if (!c)
                        return;
                    c->setUntagged(nullptr);
                    if (!s.ok())
                        done(refusal("SELECT", s));
                    else if (state.uidValidity == 0)
                        done(QStringLiteral("The server gave the folder no UIDVALIDITY; its "
                                            "messages cannot be told apart."));
                    else
                        done(QString());
                });
            if (!selectSent)
                done(QStringLiteral("The folder name could not be sent."));
        });
    if (!sent)
        done(QStringLiteral(
            "The account's user name or password holds a line break; it was not sent."));
}

ImapMailboxFetch::ImapMailboxFetch(QObject *parent) : QObject(parent) {}

void ImapMailboxFetch::start(const MailAccount &account, const Limits &limits,
                             std::function<void(Result)> done)
{
    stop();
    m_account = account;
    m_limits = limits;
    m_result = Result{};
    m_done = std::move(done);
    m_connection.setTimeLimit(limits.timeLimitMs);
    // A header beyond the message bound is read past, not kept; the whole answer to the
    // fetch is bounded by what the rows may take together.
    m_connection.setLimits(limits.lineBytes, limits.messageBytes,
                           limits.messageBytes + limits.lineBytes);
    const quint64 serial = ++m_serial;
    m_connection.open(
        account,
        [this, serial] {
            if (serial != m_serial)
                return;
            imapLogOnAndSelect(m_connection, m_account, m_result.folder,
                               [this, serial](const QString &error) {
                                   if (serial != m_serial)
                                       return;
                                   if (!error.isEmpty())
                                       finish(error);
                                   else
                                       fetch();
                               });
        },
        [this, serial](const QString &why) {
            if (serial == m_serial)
                finish(why);
        });
}

void ImapMailboxFetch::stop()
{
    ++m_serial;
    m_done = nullptr;
    m_connection.close();
}

void ImapMailboxFetch::fetch()
{
    const quint32 exists = m_result.folder.exists;
    if (exists == 0) {
        finish(QString());
        return;
    }
    QByteArray command;
    const QByteArray items = "(UID RFC822.SIZE BODY.PEEK[HEADER])";
    if (exists > quint32(std::max(m_limits.rows, 0))) {
        // Every row costs memory: a folder of millions lists only its first messages.
        m_result.notes.append(QStringLiteral("Only the first %1 of %2 messages of %3 were listed.")
                                  .arg(m_limits.rows)
                                  .arg(exists)
                                  .arg(m_account.AcctUser));
        command = "FETCH 1:" + QByteArray::number(m_limits.rows) + ' ' + items;
    } else {
        command = "UID FETCH 1:* " + items;
    }
    m_connection.setUntagged(
        [this](const QByteArray &response, bool oversized) { takeFetch(response, oversized); });
    const quint64 serial = m_serial;
    m_connection.command(command, [this, serial](const ImapConnection::Completion &c) {
        if (serial != m_serial)
            return;
        m_connection.setUntagged(nullptr);
        finish(c.ok() ? QString() : refusal("FETCH", c));
    });
}

void ImapMailboxFetch::takeFetch(const QByteArray &response, bool oversized)
{
    const auto values = parseImapResponse(response);
    if (!values)
        return;
    const auto &v = *values;
    if (v.size() < 2)
        return;
    if (v[1].isAtom("EXISTS")) {
        // New mail during the fetch is listed at the next check.
        return;
    }
    if (v.size() != 3 || !v[1].isAtom("FETCH") || v[2].kind != ImapValue::Kind::List)
        return;
    const auto sequence = v[0].number();
    if (!sequence)
        return;
    ImapListedMessage m;
    m.sequence = *sequence;
    bool hasHeader = false;
    bool hasUid = false;
    QByteArray header;
    const auto &items = v[2].items;
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        const ImapValue &key = items[i];
        const ImapValue &value = items[i + 1];
        if (key.isAtom("UID")) {
            if (const auto n = value.number()) {
                m.uid = *n;
                hasUid = true;
            }
        } else if (key.isAtom("RFC822.SIZE")) {
            if (const auto n = value.number())
                m.size = *n;
        } else if (key.isAtom("BODY[HEADER]")) {
            hasHeader = value.kind == ImapValue::Kind::String || value.kind == ImapValue::Kind::Nil;
            header = value.text;
        }
    }
    // Unsolicited flag changes come as FETCH responses too; they carry no header.
    if (!hasHeader)
        return;
    if (m.sequence == 0 || m.sequence > m_result.folder.exists)
        return; // no message of this folder
    if (m_result.messages.size() >= std::size_t(std::max(m_limits.rows, 0)))
        return;
    if (oversized) {
        m_result.notes.append(QStringLiteral("Message %1 is larger than %2 bytes; it was skipped.")
                                  .arg(m.sequence)
                                  .arg(m_limits.messageBytes));
        return;
    }
    const QList<QByteArray> lines = header.split('\n');
    if (lines.size() > m_limits.messageLines) {
        m_result.notes.append(QStringLiteral("Message %1 has more than %2 lines; it was skipped.")
                                  .arg(m.sequence)
                                  .arg(m_limits.messageLines));
        return;
    }
    QString text;
    text.reserve(header.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArrayView line = lines.at(i);
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        if (line.endsWith('\r'))
            line.chop(1);
        text += decodeLine(line);
        text += QLatin1String("\r\n");
    }
    m.header = text;
    if (!hasUid || m.uid == 0)
        m.fault = QStringLiteral("the server gave the message no UID");
    else if (m_result.folder.uidNext != 0 && m.uid >= m_result.folder.uidNext)
        m.fault = QStringLiteral("the server gave a UID beyond the folder's next UID");
    m_result.messages.push_back(std::move(m));
}

void ImapMailboxFetch::finish(const QString &error)
{
    if (m_connection.isOpen()) {
        m_connection.socket().SendData("k99 LOGOUT\r\n");
        m_connection.close();
    }
    m_result.error = error;
    if (error.isEmpty()) {
        // A UID named twice cannot tell its message apart: neither copy is processed.
        QHash<quint32, std::size_t> seen;
        for (std::size_t i = 0; i < m_result.messages.size(); ++i) {
            ImapListedMessage &m = m_result.messages[i];
            if (!m.fault.isEmpty())
                continue;
            const auto it = seen.constFind(m.uid);
            if (it == seen.constEnd()) {
                seen.insert(m.uid, i);
                continue;
            }
            const QString why = QStringLiteral("another message has the same unique ID");
            m.fault = why;
            m_result.messages[*it].fault = why;
        }
    }
    ++m_serial;
    if (auto done = std::exchange(m_done, nullptr))
        done(std::move(m_result));
}

} // namespace kvorn
