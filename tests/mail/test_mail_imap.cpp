// SPDX-License-Identifier: GPL-3.0-or-later
// The mail filter on IMAP folders: the check against a real Dovecot serving IMAP and POP3
// side by side (the same mailbox must give the same rows both ways), the response parser
// with its literals and bounds, and the processing of marked mail into Junk.
#include "DovecotServer.h"
#include "FakeResolver.h"
#include "MailRig.h"
#include "log/KillLog.h"
#include "mail/ImapConnection.h"
#include "mail/MailLists.h"
#include "mail/MailProcessor.h"
#include "mail/SpamClassifier.h"

#include <QFile>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using namespace kvorn;
using namespace kvorn::test;

namespace {

struct FilterRig
{
    FilterRig()
    {
        resolver->otherwise = DomainState::Exists;
        classifier.attachTo(mail.check);
    }
    MailRig mail;
    MailLists lists{mail.core.env.programFolder(), mail.core.clock};
    KillLog killLog{mail.core.options, mail.core.controller, mail.core.clock,
                    mail.core.env.programFolder()};
    std::unique_ptr<FakeResolver> resolver = std::make_unique<FakeResolver>();
    SpamClassifier classifier{lists, mail.list, mail.settings, *resolver};
    MailProcessor processor{{mail.check, mail.list, mail.settings, mail.accounts, mail.core.prompt,
                             &killLog, &mail.core.controller}};

    void addEntry(MailListKind kind, const QString &address)
    {
        lists.list(kind).append(
            MailListEntry{true, address, mailListNoDateText(), mailListNoDateText()});
    }
    /// One account on the server, read over IMAP or POP3.
    void setAccount(const DovecotServer &dovecot, const QString &user, MailProtocol protocol,
                    const QString &folder = {})
    {
        mail.setAccounts(
            {protocol == MailProtocol::Imap ? dovecot.imapHostPort() : dovecot.hostPort()});
        MailAccount &a = mail.accounts[0];
        a.AcctUser = user;
        a.AcctPass = QStringLiteral("secret");
        a.MailName = user + QStringLiteral("@example.test");
        a.AcctProtocol = protocol;
        a.AcctFolder = folder;
    }
    bool runProcessing(int ms = 20000)
    {
        QSignalSpy finished(&processor, &MailProcessor::processingFinished);
        if (!processor.ProcessMail())
            return false;
        return !finished.isEmpty() || finished.wait(ms);
    }
    /// Row texts as "From|checked|Status|Blacklist|Size given", in list order.
    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < mail.list.rowCount(); ++r)
            out.append(QStringLiteral("%1|%2|%3|%4")
                           .arg(mail.list.text(r, ColFrom))
                           .arg(mail.list.isChecked(r) ? 1 : 0)
                           .arg(mail.list.text(r, ColStatus), mail.list.text(r, ColBlacklist)));
        return out;
    }
    int rowFrom(const QString &fromPart) const
    {
        for (int r = 0; r < mail.list.rowCount(); ++r)
            if (mail.list.text(r, ColFrom).contains(fromPart))
                return r;
        return -1;
    }
};

QByteArray mailFrom(const QByteArray &from, const QByteArray &subject, const QByteArray &extra = {})
{
    return "Received: from relay.example.test by mx.example.test\nFrom: " + from +
           "\nTo: alice@example.test\nSubject: " + subject +
           "\nDate: Wed, 9 Dec 2026 10:00:00 +0000\n" + extra + "\nHello.\n";
}

/// Another mail program's IMAP session: logs on, selects the folder, sends the commands
/// one by one (each must end in OK), logs off. Returns every line the server sent.
QByteArray otherImapClient(quint16 port, const QString &user, const QByteArray &folder,
                           const QList<QByteArray> &commands)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000))
        return {};
    QByteArray all;
    auto until = [&](const QByteArray &tag) -> bool {
        while (true) {
            while (!s.canReadLine())
                if (!s.waitForReadyRead(5000))
                    return false;
            const QByteArray line = s.readLine();
            all += line;
            if (line.startsWith(tag + ' '))
                return line.startsWith(tag + " OK");
        }
    };
    if (!until("*")) // the greeting, an untagged OK
        return {};
    QList<QByteArray> sequence{"LOGIN " + user.toUtf8() + " secret", "SELECT " + folder};
    sequence += commands;
    sequence.append("LOGOUT");
    int n = 0;
    for (const QByteArray &c : sequence) {
        const QByteArray tag = "t" + QByteArray::number(++n);
        s.write(tag + ' ' + c + "\r\n");
        if (!until(tag))
            return "FAILED " + c + "\n" + all;
    }
    return all;
}

/// An IMAP server that answers from a script: each command's tag and words go to
/// `respond`, which returns the lines to send ("TAG" stands for the command's tag).
class ScriptedImapServer : public QObject
{
public:
    std::function<QByteArray(const QByteArray &command)> respond;
    QList<QByteArray> commands;

    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                s->write("* OK scripted ready\r\n");
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    while (s->canReadLine()) {
                        const QByteArray line = s->readLine().trimmed();
                        const qsizetype blank = line.indexOf(' ');
                        const QByteArray tag = line.left(blank);
                        const QByteArray command = line.mid(blank + 1);
                        commands.append(command);
                        QByteArray answer = respond(command);
                        answer.replace("TAG", tag);
                        s->write(answer);
                    }
                });
            }
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

QByteArray fetchItem(int sequence, int uid, const QByteArray &from)
{
    const QByteArray header = "From: " + from + "\r\nSubject: s\r\n\r\n";
    return "* " + QByteArray::number(sequence) + " FETCH (UID " + QByteArray::number(uid) +
           " RFC822.SIZE 100 BODY[HEADER] {" + QByteArray::number(header.size()) + "}\r\n" +
           header + ")\r\n";
}

} // namespace

class TestMailImap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void parsesResponses_data();
    void parsesResponses();
    void uidSets_data();
    void uidSets();
    void checkListsAndMarksAsPop3Does();
    void checkKeepsItsBounds();
    void checkOfAnotherFolder();
    void refusedLogOnIsShown();
    void processMovesOnlyMarkedToJunk_data();
    void processMovesOnlyMarkedToJunk();
    void processAfterUidValidityChanged();
    void lyingServerTouchesOnlyMarkedUids();
    void processWithoutMoveOrSpecialUse_data();
    void processWithoutMoveOrSpecialUse();

private:
    QString user(int n) const { return QStringLiteral("alice%1").arg(n); }
    std::unique_ptr<DovecotServer> m_dovecot;
};

void TestMailImap::initTestCase()
{
    if (!DovecotServer::imapAvailable())
        return;
    m_dovecot = std::make_unique<DovecotServer>();
    for (int n = 0; n < 16; ++n)
        m_dovecot->addUser(user(n), QStringLiteral("secret"));
    m_dovecot->enableImap();
    QString error;
    QVERIFY2(m_dovecot->start(&error), qPrintable(error));
}

void TestMailImap::cleanupTestCase()
{
    m_dovecot.reset();
}

void TestMailImap::parsesResponses_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("parsed"); // values joined by "|", lists in (), "!" no parse

    QTest::newRow("fetch with literal")
        << QByteArray("12 FETCH (UID 7 BODY[HEADER] {5}\r\nab)\r\n RFC822.SIZE 9)")
        << QStringLiteral("12|FETCH|(UID 7 BODY[HEADER] \"ab)\r\n\" RFC822.SIZE 9)");
    QTest::newRow("literal plus") << QByteArray("1 FETCH (BODY[HEADER] {2+}\r\nxy)")
                                  << QStringLiteral("1|FETCH|(BODY[HEADER] \"xy\")");
    QTest::newRow("quoted and nil") << QByteArray("LIST (\\Junk) \"/\" \"a \\\"b\\\"\" NIL")
                                    << QStringLiteral("LIST|(\\Junk)|\"/\"|\"a \"b\"\"|NIL");
    QTest::newRow("response code one atom")
        << QByteArray("OK [PERMANENTFLAGS (\\Deleted \\*)] Flags permitted.")
        << QStringLiteral("OK|[PERMANENTFLAGS (\\Deleted \\*)]|Flags|permitted.");
    QTest::newRow("literal runs past the end")
        << QByteArray("1 FETCH (BODY[HEADER] {9}\r\nxy)") << QStringLiteral("!");
    QTest::newRow("literal without its line end")
        << QByteArray("1 FETCH (BODY[HEADER] {2}xy)") << QStringLiteral("!");
    QTest::newRow("unbalanced list") << QByteArray("1 FETCH (UID 3") << QStringLiteral("!");
    QTest::newRow("stray close") << QByteArray("1 FETCH UID 3)") << QStringLiteral("!");
    QTest::newRow("deep nesting") << QByteArray(40, '(') + QByteArray(40, ')')
                                  << QStringLiteral("!");
}

void TestMailImap::parsesResponses()
{
    QFETCH(QByteArray, response);
    QFETCH(QString, parsed);
    const auto values = parseImapResponse(response);
    if (parsed == QLatin1String("!")) {
        QVERIFY(!values);
        return;
    }
    QVERIFY(values);
    std::function<QString(const ImapValue &)> show = [&](const ImapValue &v) -> QString {
        switch (v.kind) {
        case ImapValue::Kind::List: {
            QStringList items;
            for (const ImapValue &i : v.items)
                items.append(show(i));
            return QLatin1Char('(') + items.join(QLatin1Char(' ')) + QLatin1Char(')');
        }
        case ImapValue::Kind::String:
            return QLatin1Char('"') + QString::fromLatin1(v.text) + QLatin1Char('"');
        default:
            return QString::fromLatin1(v.text);
        }
    };
    QStringList out;
    for (const ImapValue &v : *values)
        out.append(show(v));
    QCOMPARE(out.join(QLatin1Char('|')), parsed);
}

void TestMailImap::uidSets_data()
{
    QTest::addColumn<QByteArray>("set");
    QTest::addColumn<int>("most");
    QTest::addColumn<QList<int>>("uids"); // empty: refused

    QTest::newRow("single") << QByteArray("4") << 10 << QList<int>{4};
    QTest::newRow("ranges") << QByteArray("3:5,9") << 10 << QList<int>{3, 4, 5, 9};
    QTest::newRow("reversed range") << QByteArray("5:3") << 10 << QList<int>{3, 4, 5};
    QTest::newRow("more than allowed") << QByteArray("1:4294967295") << 1000 << QList<int>{};
    QTest::newRow("zero") << QByteArray("0:2") << 10 << QList<int>{};
    QTest::newRow("star is no UID") << QByteArray("3:*") << 10 << QList<int>{};
    QTest::newRow("garbage") << QByteArray("3;4") << 10 << QList<int>{};
    QTest::newRow("beyond 32 bits") << QByteArray("4294967296") << 10 << QList<int>{};
}

void TestMailImap::uidSets()
{
    QFETCH(QByteArray, set);
    QFETCH(int, most);
    QFETCH(QList<int>, uids);
    const auto parsed = parseImapUidSet(set, std::size_t(most));
    if (uids.isEmpty()) {
        QVERIFY(!parsed);
        return;
    }
    QVERIFY(parsed);
    QList<int> got;
    for (quint32 u : *parsed)
        got.append(int(u));
    std::sort(got.begin(), got.end());
    QCOMPARE(got, uids);
    // And back: the compact form of the same UIDs.
    std::vector<quint32> back(parsed->begin(), parsed->end());
    const auto again = parseImapUidSet(imapUidSet(back), std::size_t(most));
    QVERIFY(again);
    QCOMPARE(again->size(), parsed->size());
}

void TestMailImap::checkListsAndMarksAsPop3Does()
{
    if (!m_dovecot)
        QSKIP("dovecot-imapd is not installed");
    const QString u = user(0);
    m_dovecot->addMessage(u, mailFrom("A Friend <pal@known.test>", "from a friend"));
    m_dovecot->addMessage(u, mailFrom("B Spammer <spam@known.test>", "blacklisted"));
    m_dovecot->addMessage(u, mailFrom("C Normal <n@known.test>", "ordinary"));
    m_dovecot->addMessage(
        u, mailFrom("D Folded <f@known.test>", "folded\n continued", "X-Priority: 1\n"));

    QStringList pop3Rows;
    QStringList pop3Sizes;
    {
        FilterRig rig;
        rig.addEntry(MailListKind::Friends, QStringLiteral("pal@known.test"));
        rig.addEntry(MailListKind::Blacklist, QStringLiteral("spam@known.test"));
        rig.setAccount(*m_dovecot, u, MailProtocol::Pop3);
        QVERIFY(rig.mail.runCheck());
        pop3Rows = rig.rows();
    }
    FilterRig rig;
    rig.addEntry(MailListKind::Friends, QStringLiteral("pal@known.test"));
    rig.addEntry(MailListKind::Blacklist, QStringLiteral("spam@known.test"));
    rig.setAccount(*m_dovecot, u, MailProtocol::Imap);
    QVERIFY(rig.mail.runCheck());
    QCOMPARE(rig.rows(), pop3Rows);
    QCOMPARE(rig.rows(), (QStringList{
                             "A Friend <pal@known.test>|0|Friend|False",
                             "B Spammer <spam@known.test>|1|Blacklist|spam@known.test",
                             "C Normal <n@known.test>|0|3|False",
                             "D Folded <f@known.test>|0|4|False",
                         }));
    QCOMPARE(rig.mail.messagesPanel(), QStringLiteral("Messages: 4"));
    QVERIFY2(rig.mail.check.statusText().endsWith(
                 QStringLiteral("Scanning Mail...\r\nLOGOUT\r\nFinished Checking\r\n")),
             qPrintable(rig.mail.check.statusText()));
    const int folded = rig.rowFrom(QStringLiteral("D Folded"));
    QCOMPARE(rig.mail.list.text(folded, ColSubject), QStringLiteral("folded continued"));
    QCOMPARE(rig.mail.list.text(folded, ColPriority), QStringLiteral("High"));
    // The whole message's size, as the server stores it (CR LF line ends).
    const QByteArray stored = mailFrom("C Normal <n@known.test>", "ordinary").replace("\n", "\r\n");
    QCOMPARE(rig.mail.list.text(rig.rowFrom(QStringLiteral("C Normal")), ColSize),
             QString::number(stored.size()));
    // Every row carries its UID with the folder's UIDVALIDITY, all different.
    QSet<QString> ids;
    for (int r = 0; r < rig.mail.list.rowCount(); ++r) {
        const MailListRow &row = rig.mail.list.row(r);
        QVERIFY(row.imapUid != 0 && row.imapUidValidity != 0);
        QCOMPARE(rig.mail.list.text(r, ColUniqueId),
                 QStringLiteral("%1/%2").arg(row.imapUidValidity).arg(row.imapUid));
        ids.insert(rig.mail.list.text(r, ColUniqueId));
    }
    QCOMPARE(ids.size(), 4);
}

void TestMailImap::checkKeepsItsBounds()
{
    if (!m_dovecot)
        QSKIP("dovecot-imapd is not installed");
    const QString u = user(1);
    m_dovecot->addMessage(u, mailFrom("A <a@known.test>", "small"));
    m_dovecot->addMessage(u, mailFrom("B <b@known.test>", "large header",
                                      "X-Filler: " + QByteArray(20000, 'x') + "\n"));
    m_dovecot->addMessage(
        u, mailFrom("C <c@known.test>", "many lines", QByteArray("X-Line: y\n").repeated(300)));
    m_dovecot->addMessage(u, mailFrom("D <d@known.test>", "small again"));
    {
        FilterRig rig;
        rig.setAccount(*m_dovecot, u, MailProtocol::Imap);
        rig.mail.check.setReplyLimits(30000, 10000, 200);
        QVERIFY(rig.mail.runCheck());
        const QString status = rig.mail.check.statusText();
        QVERIFY2(status.contains(QStringLiteral("Message 2 is larger than 10000 bytes; it was "
                                                "skipped.")),
                 qPrintable(status));
        QVERIFY2(status.contains(QStringLiteral("Message 3 has more than 200 lines; it was "
                                                "skipped.")),
                 qPrintable(status));
        QCOMPARE(rig.rows(),
                 (QStringList{"A <a@known.test>|0|1|False", "D <d@known.test>|0|4|False"}));
    }
    {
        // The long header line comes inside a literal: the literal's size bounds it, not
        // the line bound of the protocol's own lines.
        FilterRig rig;
        rig.setAccount(*m_dovecot, u, MailProtocol::Imap);
        rig.mail.check.setReplyLimits(5000, 1 << 20, 1000);
        QVERIFY(rig.mail.runCheck());
        QCOMPARE(rig.mail.list.rowCount(), 4);
        QCOMPARE(rig.mail.list.text(rig.rowFrom(QStringLiteral("C <")), ColSubject),
                 QStringLiteral("many lines"));
    }
    {
        FilterRig rig;
        rig.setAccount(*m_dovecot, u, MailProtocol::Imap);
        rig.mail.check.setRowLimit(2);
        QVERIFY(rig.mail.runCheck());
        QVERIFY(rig.mail.check.statusText().contains(
            QStringLiteral("Only the first 2 of 4 messages of %1 were listed.").arg(u)));
        QCOMPARE(rig.mail.list.rowCount(), 2);
        QCOMPARE(rig.mail.messagesPanel(), QStringLiteral("Messages: 4"));
    }
}

void TestMailImap::checkOfAnotherFolder()
{
    if (!m_dovecot)
        QSKIP("dovecot-imapd is not installed");
    const QString u = user(2);
    m_dovecot->addMessage(u, mailFrom("In <in@known.test>", "inbox"));
    const QByteArray other =
        otherImapClient(m_dovecot->imapPort(), u, "INBOX", {"CREATE Lists", "UID COPY 1:* Lists"});
    QVERIFY2(!other.startsWith("FAILED"), other.constData());
    m_dovecot->addMessage(u, mailFrom("In2 <in2@known.test>", "inbox only"));

    FilterRig rig;
    rig.setAccount(*m_dovecot, u, MailProtocol::Imap, QStringLiteral("Lists"));
    QVERIFY(rig.mail.runCheck());
    QCOMPARE(rig.rows(), (QStringList{"In <in@known.test>|0|1|False"}));

    FilterRig missing;
    missing.setAccount(*m_dovecot, u, MailProtocol::Imap, QStringLiteral("Nowhere"));
    QVERIFY(missing.mail.runCheck());
    QVERIFY2(missing.mail.check.statusText().contains(QStringLiteral("SELECT NO")),
             qPrintable(missing.mail.check.statusText()));
    QCOMPARE(missing.mail.list.rowCount(), 0);
}

void TestMailImap::refusedLogOnIsShown()
{
    if (!m_dovecot)
        QSKIP("dovecot-imapd is not installed");
    FilterRig rig;
    rig.setAccount(*m_dovecot, user(3), MailProtocol::Imap);
    rig.mail.accounts[0].AcctPass = QStringLiteral("wrong");
    QVERIFY(rig.mail.runCheck());
    QVERIFY2(rig.mail.check.statusText().contains(QStringLiteral("LOGIN NO")),
             qPrintable(rig.mail.check.statusText()));
    QVERIFY(rig.mail.check.statusText().endsWith(QStringLiteral("Finished Checking\r\n")));
}

void TestMailImap::processMovesOnlyMarkedToJunk_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<bool>("deleteInstead");
    QTest::addColumn<QList<QByteArray>>("otherClient"); // run between check and processing
    QTest::addColumn<bool>("newMailBetween");
    QTest::addColumn<QStringList>("inboxLeft"); // subjects
    QTest::addColumn<QStringList>("junkNow");   // subjects
    QTest::addColumn<QStringList>("rowsLeft");  // From|checked|Status

    // Messages: 1 A ordinary, 2 B marked, 3 C ordinary, 4 D marked.
    QTest::newRow("move") << 4 << false << QList<QByteArray>{} << false << QStringList{"a", "c"}
                          << QStringList{"b", "d"}
                          << QStringList{"A <a@known.test>|0|1", "C <c@known.test>|0|3"};
    QTest::newRow("delete") << 5 << true << QList<QByteArray>{} << false << QStringList{"a", "c"}
                            << QStringList{}
                            << QStringList{"A <a@known.test>|0|1", "C <c@known.test>|0|3"};
    // Another client removed an unmarked message and one marked one, and new mail came:
    // the numbers moved, the UIDs did not.
    QTest::newRow("others changed the folder")
        << 6 << false << QList<QByteArray>{"UID STORE 1,2 +FLAGS (\\Deleted)", "EXPUNGE"} << true
        << QStringList{"c", "e"} << QStringList{"d"}
        << QStringList{"B <b@known.test>|1|Not Deleted: not on the server", "C <c@known.test>|0|3",
                       "A <a@known.test>|0|1"};
    QTest::newRow("others changed the folder, delete")
        << 7 << true << QList<QByteArray>{"UID STORE 1,2 +FLAGS (\\Deleted)", "EXPUNGE"} << true
        << QStringList{"c", "e"} << QStringList{}
        << QStringList{"B <b@known.test>|1|Not Deleted: not on the server", "C <c@known.test>|0|3",
                       "A <a@known.test>|0|1"};
}

QStringList subjectsIn(const DovecotServer &dovecot, const QString &user, const QString &folder)
{
    QStringList subjects;
    const QString base =
        dovecot.dir() + QStringLiteral("/home/") + user + QStringLiteral("/Maildir/") +
        (folder == QLatin1String("INBOX") ? QString()
                                          : QLatin1Char('.') + folder + QLatin1Char('/'));
    for (const QString &f : dovecot.folderFiles(user, folder)) {
        QFile file(base + f);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith("Subject: "))
                subjects.append(QString::fromUtf8(line.mid(9).trimmed()));
    }
    subjects.sort();
    return subjects;
}

void TestMailImap::processMovesOnlyMarkedToJunk()
{
    if (!m_dovecot)
        QSKIP("dovecot-imapd is not installed");
    QFETCH(int, user);
    QFETCH(bool, deleteInstead);
    QFETCH(QList<QByteArray>, otherClient);
    QFETCH(bool, newMailBetween);
    QFETCH(QStringList, inboxLeft);
    QFETCH(QStringList, junkNow);
    QFETCH(QStringList, rowsLeft);
    const QString u = this->user(user);
    m_dovecot->addMessage(u, mailFrom("A <a@known.test>", "a"));
    m_dovecot->addMessage(u, mailFrom("B <b@known.test>", "b"));
    m_dovecot->addMessage(u, mailFrom("C <c@known.test>", "c"));
    m_dovecot->addMessage(u, mailFrom("D <d@known.test>", "d"));

    FilterRig rig;
    rig.addEntry(MailListKind::Blacklist, QStringLiteral("b@known.test"));
    rig.addEntry(MailListKind::Blacklist, QStringLiteral("d@known.test"));
    rig.setAccount(*m_dovecot, u, MailProtocol::Imap);
    rig.mail.accounts[0].AcctImapDelete = deleteInstead;
    QVERIFY(rig.mail.runCheck());
    QCOMPARE(rig.mail.list.rowCount(), 4);

    if (!otherClient.isEmpty()) {
        const QByteArray said = otherImapClient(m_dovecot->imapPort(), u, "INBOX", otherClient);
        QVERIFY2(!said.startsWith("FAILED"), said.constData());
    }
    if (newMailBetween)
        m_dovecot->addMessage(u, mailFrom("E <e@known.test>", "e"));

    QSignalSpy deleted(&rig.processor, &MailProcessor::mailDeleted);
    QVERIFY(rig.runProcessing());
    QCOMPARE(subjectsIn(*m_dovecot, u, QStringLiteral("INBOX")), inboxLeft);
    QCOMPARE(subjectsIn(*m_dovecot, u, QStringLiteral("Junk")), junkNow);
    QStringList rows;
    for (int r = 0; r < rig.mail.list.rowCount(); ++r)
        rows.append(QStringLiteral("%1|%2|%3")
                        .arg(rig.mail.list.text(r, ColFrom))
                        .arg(rig.mail.list.isChecked(r) ? 1 : 0)
                        .arg(rig.mail.list.text(r, ColStatus)));
    rows.sort();
    rowsLeft.sort();
    QCOMPARE(rows, rowsLeft);
    // Booked once per message the server confirmed as gone from the folder.
    const int taken = 4 - int(rowsLeft.size());
    QCOMPARE(int(deleted.size()), taken);
    QCOMPARE(rig.killLog.KilledMail(), std::int64_t(taken));
}

void TestMailImap::processAfterUidValidityChanged()
{
    if (!m_dovecot)
        QSKIP("dovecot-imapd is not installed");
    const QString u = user(8);
    m_dovecot->addMessage(u, mailFrom("A <a@known.test>", "a"));
    m_dovecot->addMessage(u, mailFrom("B <b@known.test>", "b"));
    QByteArray said =
        otherImapClient(m_dovecot->imapPort(), u, "INBOX", {"CREATE Work", "UID COPY 1:* Work"});
    QVERIFY2(!said.startsWith("FAILED"), said.constData());

    FilterRig rig;
    rig.addEntry(MailListKind::Blacklist, QStringLiteral("b@known.test"));
    rig.setAccount(*m_dovecot, u, MailProtocol::Imap, QStringLiteral("Work"));
    QVERIFY(rig.mail.runCheck());
    QCOMPARE(rig.mail.list.rowCount(), 2);

    // The folder is made anew with the same messages in the other order: the same UIDs
    // now name other messages, and only UIDVALIDITY tells.
    said = otherImapClient(m_dovecot->imapPort(), u, "INBOX",
                           {"DELETE Work", "CREATE Work", "UID COPY 2 Work", "UID COPY 1 Work"});
    QVERIFY2(!said.startsWith("FAILED"), said.constData());
    QSignalSpy deleted(&rig.processor, &MailProcessor::mailDeleted);
    QVERIFY(rig.runProcessing());
    QCOMPARE(subjectsIn(*m_dovecot, u, QStringLiteral("Work")), (QStringList{"a", "b"}));
    QCOMPARE(subjectsIn(*m_dovecot, u, QStringLiteral("Junk")), QStringList{});
    QCOMPARE(deleted.size(), 0);
    const int b = rig.rowFrom(QStringLiteral("B <"));
    QVERIFY(rig.mail.list.isChecked(b));
    QCOMPARE(rig.mail.list.text(b, ColStatus),
             MailProcessor::notDeletedStatus(
                 QStringLiteral("the folder was renewed on the server (UIDVALIDITY changed)")));
}

void TestMailImap::lyingServerTouchesOnlyMarkedUids()
{
    ScriptedImapServer server;
    bool moved = false;
    server.respond = [&moved](const QByteArray &c) -> QByteArray {
        if (c.startsWith("LOGIN"))
            return "TAG OK [CAPABILITY IMAP4rev1 MOVE UIDPLUS SPECIAL-USE] in\r\n";
        if (c.startsWith("SELECT"))
            return "* 5 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\n* OK [UIDNEXT 20] n\r\nTAG OK "
                   "[READ-WRITE] s\r\n";
        if (c.startsWith("UID FETCH"))
            return fetchItem(1, 10, "dup1@spam.test") + fetchItem(2, 10, "dup2@spam.test") +
                   fetchItem(3, 99, "beyond@spam.test") + fetchItem(4, 12, "good@spam.test") +
                   fetchItem(5, 13, "friend@known.test") +
                   // No message of the folder: ignored.
                   fetchItem(9, 14, "ghost@spam.test") + "* 5 FETCH (FLAGS (\\Seen))\r\n" +
                   "TAG OK done\r\n";
        if (c.startsWith("UID SEARCH"))
            // It names messages it was not asked about, and after the move claims nothing.
            return moved ? QByteArray("* SEARCH 13\r\nTAG OK s\r\n")
                         : QByteArray("* SEARCH 10 12 13 99\r\nTAG OK s\r\n");
        if (c.startsWith("LIST"))
            return "* LIST (\\Junk) \"/\" Junk\r\nTAG OK l\r\n";
        if (c.startsWith("UID MOVE")) {
            moved = true;
            return "* OK [COPYUID 5 1:4294967295 1:4294967295] m\r\n* 4 EXPUNGE\r\nTAG OK m\r\n";
        }
        return "TAG OK\r\n";
    };
    QVERIFY(server.listen());

    FilterRig rig;
    rig.addEntry(MailListKind::Blacklist, QStringLiteral("*spam.test"));
    rig.mail.setAccounts({server.hostPort()});
    rig.mail.accounts[0].AcctProtocol = MailProtocol::Imap;
    QVERIFY(rig.mail.runCheck());
    QCOMPARE(rig.mail.list.rowCount(), 5);
    const auto status = [&](const char *from) {
        return rig.mail.list.text(rig.rowFrom(QLatin1String(from)), ColStatus);
    };
    QCOMPARE(status("dup1@"), MessageListModel::unprocessableStatus(
                                  QStringLiteral("another message has the same unique ID")));
    QCOMPARE(status("dup2@"), status("dup1@"));
    QCOMPARE(status("beyond@"), MessageListModel::unprocessableStatus(QStringLiteral(
                                    "the server gave a UID beyond the folder's next UID")));
    QVERIFY(rig.mail.list.isChecked(rig.rowFrom(QStringLiteral("good@"))));
    // The user marks the unmarked one as well, then takes the mark off again.
    const int friendRow = rig.rowFrom(QStringLiteral("friend@"));
    rig.mail.list.setChecked(friendRow, true);
    rig.mail.list.setChecked(friendRow, false);

    QSignalSpy deleted(&rig.processor, &MailProcessor::mailDeleted);
    server.commands.clear();
    QVERIFY(rig.runProcessing());
    // Every command that names messages names the one marked, processable message only.
    for (const QByteArray &c : std::as_const(server.commands)) {
        if (c.startsWith("UID "))
            QVERIFY2(c.startsWith("UID SEARCH UID 12") || c == "UID MOVE 12 \"Junk\"",
                     c.constData());
        QVERIFY2(!c.contains("EXPUNGE") && !c.startsWith("STORE") && !c.startsWith("COPY"),
                 c.constData());
    }
    QVERIFY(server.commands.contains("UID MOVE 12 \"Junk\""));
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(rig.rowFrom(QStringLiteral("good@")), -1);
    QCOMPARE(rig.mail.list.rowCount(), 4);
}

void TestMailImap::processWithoutMoveOrSpecialUse_data()
{
    QTest::addColumn<QByteArray>("capabilities");
    QTest::addColumn<bool>("junkExists");
    QTest::addColumn<bool>("deleteInstead");
    QTest::addColumn<QList<QByteArray>>("expected"); // every command after SELECT
    QTest::addColumn<int>("taken");

    const QByteArray search = "UID SEARCH UID 12";
    QTest::newRow("copy, store, expunge into a new Junk")
        << QByteArray("IMAP4rev1 UIDPLUS") << false << false
        << QList<QByteArray>{search,
                             "LIST \"\" \"Junk\"",
                             "CREATE \"Junk\"",
                             "UID COPY 12 \"Junk\"",
                             "UID STORE 12 +FLAGS.SILENT (\\Deleted)",
                             "UID EXPUNGE 12",
                             search,
                             "LOGOUT"}
        << 1;
    QTest::newRow("no SPECIAL-USE, Junk there")
        << QByteArray("IMAP4rev1 MOVE UIDPLUS") << true << false
        << QList<QByteArray>{search, "LIST \"\" \"Junk\"", "UID MOVE 12 \"Junk\"", search, "LOGOUT"}
        << 1;
    // Neither MOVE nor UIDPLUS: a plain EXPUNGE would take what others marked as well.
    QTest::newRow("no way to remove single messages")
        << QByteArray("IMAP4rev1") << true << false
        << QList<QByteArray>{search, "LIST \"\" \"Junk\"", "LOGOUT"} << 0;
    QTest::newRow("delete without UIDPLUS")
        << QByteArray("IMAP4rev1 MOVE") << true << true << QList<QByteArray>{search, "LOGOUT"} << 0;
}

void TestMailImap::processWithoutMoveOrSpecialUse()
{
    QFETCH(QByteArray, capabilities);
    QFETCH(bool, junkExists);
    QFETCH(bool, deleteInstead);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(int, taken);

    ScriptedImapServer server;
    bool gone = false;
    server.respond = [&](const QByteArray &c) -> QByteArray {
        if (c.startsWith("LOGIN"))
            return "TAG OK [CAPABILITY " + capabilities + "] in\r\n";
        if (c.startsWith("SELECT"))
            return "* 1 EXISTS\r\n* OK [UIDVALIDITY 5] v\r\nTAG OK s\r\n";
        if (c.startsWith("UID FETCH"))
            return fetchItem(1, 12, "spam@spam.test") + "TAG OK done\r\n";
        if (c.startsWith("UID SEARCH"))
            return gone ? QByteArray("* SEARCH\r\nTAG OK s\r\n")
                        : QByteArray("* SEARCH 12\r\nTAG OK s\r\n");
        if (c.startsWith("LIST"))
            return junkExists ? QByteArray("* LIST () \"/\" Junk\r\nTAG OK l\r\n")
                              : QByteArray("TAG OK l\r\n");
        if (c.startsWith("UID MOVE") || c.startsWith("UID EXPUNGE"))
            gone = true;
        return "TAG OK\r\n";
    };
    QVERIFY(server.listen());

    FilterRig rig;
    rig.addEntry(MailListKind::Blacklist, QStringLiteral("*spam.test"));
    rig.mail.setAccounts({server.hostPort()});
    rig.mail.accounts[0].AcctProtocol = MailProtocol::Imap;
    rig.mail.accounts[0].AcctImapDelete = deleteInstead;
    QVERIFY(rig.mail.runCheck());
    QCOMPARE(rig.mail.list.rowCount(), 1);
    QVERIFY(rig.mail.list.isChecked(0));

    QSignalSpy deleted(&rig.processor, &MailProcessor::mailDeleted);
    server.commands.clear();
    QVERIFY(rig.runProcessing());
    const qsizetype select = server.commands.indexOf("SELECT \"INBOX\"");
    QVERIFY(select >= 0);
    QTRY_COMPARE(server.commands.mid(select + 1), expected);
    QCOMPARE(int(deleted.size()), taken);
    QCOMPARE(rig.mail.list.rowCount(), 1 - taken);
}

QTEST_GUILESS_MAIN(TestMailImap)
#include "test_mail_imap.moc"
