// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/ImapJunkMover.h"

#include <QSet>
#include <algorithm>
#include <memory>

namespace kvorn {

namespace {
/// The source UIDs of a COPYUID code anywhere in `text` ("[COPYUID v src dst]").
std::optional<std::vector<quint32>> copiedUids(QByteArrayView text, std::size_t most)
{
    const qsizetype at = QByteArray(text.toByteArray()).toUpper().indexOf("[COPYUID ");
    if (at < 0)
        return std::nullopt;
    const qsizetype end = text.indexOf(']', at);
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> words = text.sliced(at + 9, end - at - 9).toByteArray().split(' ');
    if (words.size() != 3)
        return std::nullopt;
    return parseImapUidSet(words.at(1), most);
}

QString refused(const char *what, const ImapConnection::Completion &c)
{
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(what), QString::fromLatin1(c.status),
             QString::fromUtf8(c.text.left(300)));
}
} // namespace

ImapJunkMover::ImapJunkMover(QObject *parent) : QObject(parent) {}

void ImapJunkMover::stop()
{
    ++m_serial;
    m_done = nullptr;
    m_connection.close();
}

void ImapJunkMover::send(const QByteArray &command,
                         std::function<void(const ImapConnection::Completion &)> then)
{
    const quint64 serial = m_serial;
    if (!m_connection.command(command, [this, serial, then](const ImapConnection::Completion &c) {
            if (serial == m_serial)
                then(c);
        }))
        finish(QStringLiteral("connection lost"));
}

void ImapJunkMover::start(const MailAccount &account, std::vector<Item> items, bool deleteInstead,
                          int timeLimitMs, std::function<void(Result)> done)
{
    stop();
    m_account = account;
    m_items = std::move(items);
    m_delete = deleteInstead;
    m_result = Result{};
    m_present.clear();
    m_copied.clear();
    m_copiedKnown = false;
    m_junk.clear();
    m_done = std::move(done);
    m_connection.setTimeLimit(timeLimitMs);
    // Nothing here fetches a message: small bounds are enough.
    m_connection.setLimits(64 * 1024, 64 * 1024, 4 * 1024 * 1024);
    const quint64 serial = ++m_serial;
    m_connection.open(
        account,
        [this, serial] {
            if (serial != m_serial)
                return;
            imapLogOnAndSelect(m_connection, m_account, m_folder,
                               [this, serial](const QString &error) {
                                   if (serial != m_serial)
                                       return;
                                   if (!error.isEmpty())
                                       finish(error);
                                   else
                                       searchPresent();
                               });
        },
        [this, serial](const QString &why) {
            if (serial == m_serial)
                finish(why);
        });
}

void ImapJunkMover::searchPresent()
{
    // A UID means the same message only under the UIDVALIDITY it was listed with.
    std::vector<quint32> asked;
    for (const Item &i : m_items) {
        if (i.uidValidity != m_folder.uidValidity || i.uid == 0)
            m_result.kept.insert(i.rowKey, QStringLiteral("the folder was renewed on the server "
                                                          "(UIDVALIDITY changed)"));
        else
            asked.push_back(i.uid);
    }
    if (asked.empty()) {
        finish(QString());
        return;
    }
    auto found = std::make_shared<QSet<quint32>>();
    m_connection.setUntagged([found](const QByteArray &response, bool) {
        const auto values = parseImapResponse(response);
        if (!values || values->empty() || !(*values)[0].isAtom("SEARCH"))
            return;
        for (std::size_t i = 1; i < values->size(); ++i)
            if (const auto n = (*values)[i].number())
                found->insert(*n);
    });
    send("UID SEARCH UID " + imapUidSet(asked), [this, asked, found](const auto &c) {
        m_connection.setUntagged(nullptr);
        if (!c.ok()) {
            finish(refused("SEARCH", c));
            return;
        }
        // Only UIDs asked about count: a server naming others is not believed.
        for (quint32 uid : asked)
            if (found->contains(uid))
                m_present.push_back(uid);
        for (const Item &i : m_items)
            if (i.uidValidity == m_folder.uidValidity && !found->contains(i.uid))
                m_result.kept.insert(i.rowKey, QStringLiteral("not on the server"));
        if (m_present.empty())
            finish(QString());
        else if (m_delete)
            take();
        else
            findJunk();
    });
}

void ImapJunkMover::findJunk()
{
    m_junkSeen = false;
    const bool specialUse = m_connection.hasCapability("SPECIAL-USE");
    auto named = std::make_shared<QByteArray>();
    auto junkNamed = std::make_shared<bool>(false);
    m_connection.setUntagged([named, junkNamed, specialUse](const QByteArray &response, bool) {
        const auto values = parseImapResponse(response);
        if (!values || values->size() != 4 || !(*values)[0].isAtom("LIST") ||
            (*values)[1].kind != ImapValue::Kind::List)
            return;
        const ImapValue &name = (*values)[3];
        bool junkFlag = false;
        bool selectable = true;
        for (const ImapValue &f : (*values)[1].items) {
            junkFlag = junkFlag || f.isAtom("\\Junk");
            selectable = selectable && !f.isAtom("\\Noselect") && !f.isAtom("\\NonExistent");
        }
        if (!selectable)
            return;
        if ((specialUse && junkFlag && named->isEmpty()) ||
            (!specialUse && name.text.compare("Junk", Qt::CaseInsensitive) == 0)) {
            *named = name.text;
            *junkNamed = true;
        }
    });
    const QByteArray command =
        specialUse ? QByteArray("LIST (SPECIAL-USE) \"\" \"*\"") : QByteArray("LIST \"\" \"Junk\"");
    send(command, [this, named, junkNamed, specialUse](const auto &c) {
        m_connection.setUntagged(nullptr);
        if (!c.ok() && specialUse) {
            finish(refused("LIST", c));
            return;
        }
        if (*junkNamed) {
            m_junk = *named;
            take();
            return;
        }
        if (specialUse) {
            // No folder is marked for junk: a plain "Junk" then, as elsewhere.
            m_connection.setUntagged(nullptr);
            auto plain = std::make_shared<bool>(false);
            m_connection.setUntagged([plain](const QByteArray &response, bool) {
                const auto values = parseImapResponse(response);
                if (values && values->size() == 4 && (*values)[0].isAtom("LIST"))
                    *plain = true;
            });
            send("LIST \"\" \"Junk\"", [this, plain](const auto &) {
                m_connection.setUntagged(nullptr);
                m_junk = "Junk";
                if (*plain)
                    take();
                else
                    createJunk();
            });
            return;
        }
        m_junk = "Junk";
        createJunk();
    });
}

void ImapJunkMover::createJunk()
{
    send("CREATE " + imapQuoted(QString::fromUtf8(m_junk)), [this](const auto &c) {
        // Made meanwhile by another client: just as good.
        if (!c.ok() && !c.text.toUpper().contains("[ALREADYEXISTS]")) {
            keepAll(QStringLiteral("the Junk folder could not be created: ") +
                    QString::fromUtf8(c.text.left(200)));
            return;
        }
        take();
    });
}

void ImapJunkMover::take()
{
    if (!m_delete && m_junk == imapFolderOf(m_account).toUtf8()) {
        keepAll(QStringLiteral("the folder checked is the Junk folder"));
        return;
    }
    const bool uidplus = m_connection.hasCapability("UIDPLUS");
    const QByteArray set = imapUidSet(m_present);
    if (m_delete) {
        // A plain EXPUNGE would also remove what other clients marked \Deleted.
        if (!uidplus) {
            keepAll(QStringLiteral("the server cannot expunge single messages (no UIDPLUS)"));
            return;
        }
        send("UID STORE " + set + " +FLAGS.SILENT (\\Deleted)", [this](const auto &c) {
            if (!c.ok()) {
                keepAll(refused("STORE", c));
                return;
            }
            expunge();
        });
        return;
    }
    const std::size_t most = m_present.size();
    m_connection.setUntagged([this, most](const QByteArray &response, bool) {
        if (const auto uids = copiedUids(response, most)) {
            m_copied = *uids;
            m_copiedKnown = true;
        }
    });
    const QByteArray target = imapQuoted(QString::fromUtf8(m_junk));
    if (m_connection.hasCapability("MOVE")) {
        send("UID MOVE " + set + ' ' + target, [this, most](const auto &c) {
            m_connection.setUntagged(nullptr);
            if (const auto uids = copiedUids(c.text, most)) {
                m_copied = *uids;
                m_copiedKnown = true;
            }
            // Even a refusal may have moved some: the search tells.
            confirm();
        });
        return;
    }
    if (!uidplus) {
        keepAll(QStringLiteral("the server can neither move nor expunge single messages"));
        return;
    }
    send("UID COPY " + set + ' ' + target, [this, most](const auto &c) {
        m_connection.setUntagged(nullptr);
        if (const auto uids = copiedUids(c.text, most)) {
            m_copied = *uids;
            m_copiedKnown = true;
        }
        if (!c.ok()) {
            keepAll(refused("COPY", c));
            return;
        }
        copyThenExpunge();
    });
}

void ImapJunkMover::copyThenExpunge()
{
    // Only what was copied is removed.
    std::vector<quint32> copied = m_present;
    if (m_copiedKnown) {
        const QSet<quint32> c(m_copied.begin(), m_copied.end());
        copied.erase(std::remove_if(copied.begin(), copied.end(),
                                    [&c](quint32 u) { return !c.contains(u); }),
                     copied.end());
    }
    if (copied.empty()) {
        confirm();
        return;
    }
    m_present = copied;
    send("UID STORE " + imapUidSet(copied) + " +FLAGS.SILENT (\\Deleted)", [this](const auto &c) {
        if (!c.ok()) {
            keepAll(refused("STORE", c));
            return;
        }
        expunge();
    });
}

void ImapJunkMover::expunge()
{
    send("UID EXPUNGE " + imapUidSet(m_present), [this](const auto &) { confirm(); });
}

void ImapJunkMover::confirm()
{
    m_connection.setUntagged(nullptr);
    auto still = std::make_shared<QSet<quint32>>();
    m_connection.setUntagged([still](const QByteArray &response, bool) {
        const auto values = parseImapResponse(response);
        if (!values || values->empty() || !(*values)[0].isAtom("SEARCH"))
            return;
        for (std::size_t i = 1; i < values->size(); ++i)
            if (const auto n = (*values)[i].number())
                still->insert(*n);
    });
    send("UID SEARCH UID " + imapUidSet(m_present), [this, still](const auto &c) {
        m_connection.setUntagged(nullptr);
        if (!c.ok()) {
            keepAll(QStringLiteral("the server did not confirm: ") + refused("SEARCH", c));
            return;
        }
        const QSet<quint32> copied(m_copied.begin(), m_copied.end());
        const QSet<quint32> present(m_present.begin(), m_present.end());
        for (const Item &i : m_items) {
            if (m_result.kept.contains(i.rowKey) || !present.contains(i.uid))
                continue;
            const bool gone = !still->contains(i.uid);
            if (gone && (!m_copiedKnown || m_delete || copied.contains(i.uid)))
                m_result.taken.push_back(i.rowKey);
            else
                m_result.kept.insert(i.rowKey, gone ? QStringLiteral("removed by another client")
                                                    : QStringLiteral("the server kept it"));
        }
        finish(QString());
    });
}

void ImapJunkMover::keepAll(const QString &why)
{
    for (const Item &i : m_items)
        if (!m_result.kept.contains(i.rowKey))
            m_result.kept.insert(i.rowKey, why);
    finish(QString());
}

void ImapJunkMover::finish(const QString &error)
{
    if (m_connection.isOpen()) {
        m_connection.socket().SendData("k99 LOGOUT\r\n");
        m_connection.close();
    }
    if (!error.isEmpty()) {
        // Nothing confirmed: every row stays.
        m_result.taken.clear();
        m_result.error = error;
    }
    ++m_serial;
    if (auto done = std::exchange(m_done, nullptr))
        done(std::move(m_result));
}

} // namespace kvorn
