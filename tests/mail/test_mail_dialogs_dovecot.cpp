// SPDX-License-Identifier: GPL-3.0-or-later
// The mail dialogs and the preview against a real Dovecot on loopback: an account made
// with the wizard checks, a line break in a field never reaches the server as a command,
// and the preview finds its message by unique ID after processing renumbered the mailbox.
#include "DovecotServer.h"
#include "MailDialogsRig.h"
#include "mail/MailPreview.h"
#include "shell/MailAccountDialogs.h"
#include "shell/MailPreviewWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace kvorn;
using namespace kvorn::test;

namespace {
QByteArray message(int n, const QByteArray &body = "Hello.\n")
{
    return "From: Sender " + QByteArray::number(n) + " <s" + QByteArray::number(n) +
           "@example.test>\nTo: alice@example.test\nSubject: Test " + QByteArray::number(n) +
           "\nDate: Wed, 9 Dec 2026 10:00:00 +0000\n\n" + body;
}

int rowOfTag(const MessageListModel &list, int tag)
{
    for (int r = 0; r < list.rowCount(); ++r) {
        if (list.tag(r) == tag)
            return r;
    }
    return -1;
}

bool runCheck(MailDialogsRig &rig)
{
    QSignalSpy finished(&rig.check, &MailCheck::checkFinished);
    return rig.check.GetNewMail() && (!finished.isEmpty() || finished.wait(30000));
}

bool preview(MailPreviewWindow &window, const MessageListModel &list, int row)
{
    QSignalSpy finished(&window.preview(), &MailPreview::finished);
    window.showRow(list, row);
    return !finished.isEmpty() || finished.wait(30000);
}
} // namespace

class TestMailDialogsDovecot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void lineBreakInPasswordDeletesNothing();
    void aPasswordTheKeyringHasNotGivenIsNotSent();
    void previewOfAnImapAccountSaysItCannot();
    void wizardAccountChecksAfterRestart();
    void previewFindsItsMessageAfterRenumbering();
    void previewShowsPlainTextAndErrors();
};

void TestMailDialogsDovecot::init()
{
    if (!DovecotServer::available())
        QSKIP("dovecot is not installed");
}

void TestMailDialogsDovecot::lineBreakInPasswordDeletesNothing()
{
    DovecotServer dovecot;
    dovecot.addUser(QStringLiteral("user0"), QStringLiteral("secret"));
    dovecot.addMessage(QStringLiteral("user0"), message(1));
    dovecot.addMessage(QStringLiteral("user0"), message(2));
    QString error;
    QVERIFY2(dovecot.start(&error), qPrintable(error));
    MailDialogsRig rig;
    rig.setAccounts({dovecot.hostPort()});
    // As a hand-edited or older file could still hold it: the socket refuses the line.
    rig.accounts[0].AcctUser = QStringLiteral("user0");
    rig.accounts[0].AcctPass = QStringLiteral("secret\r\nDELE 1");
    QVERIFY(runCheck(rig));
    QTest::qWait(300); // a delete is committed when the session ends
    QCOMPARE(dovecot.messageFiles(QStringLiteral("user0")).size(), 2);
    QVERIFY2(rig.check.statusText().contains(QStringLiteral("line break")),
             qPrintable(rig.check.statusText()));
    QCOMPARE(rig.list.rowCount(), 0);
    // The user name as well, through the preview's own dialogue.
    MailPreview p(rig.settings, rig.accounts);
    rig.accounts[0].AcctPass = QStringLiteral("secret");
    rig.accounts[0].AcctUser = QStringLiteral("user0\r\nDELE 2");
    QSignalSpy done(&p, &MailPreview::finished);
    p.start(rig.accounts[0].MailName, 1, QString());
    QVERIFY(!done.isEmpty() || done.wait(20000));
    QVERIFY2(p.error().contains(QStringLiteral("line break")), qPrintable(p.error()));
    QTest::qWait(300);
    QCOMPARE(dovecot.messageFiles(QStringLiteral("user0")).size(), 2);
}

void TestMailDialogsDovecot::aPasswordTheKeyringHasNotGivenIsNotSent()
{
    // The keyring is still asking the user to unlock it when the user checks: an empty
    // password would only count as a failed log-on at the server.
    DovecotServer dovecot;
    dovecot.addUser(QStringLiteral("user0"), QStringLiteral("secret"));
    dovecot.addMessage(QStringLiteral("user0"), message(1));
    QString error;
    QVERIFY2(dovecot.start(&error), qPrintable(error));
    MailDialogsRig rig;
    rig.setAccounts({dovecot.hostPort()});
    rig.accounts[0].AcctUser = QStringLiteral("user0");
    rig.accounts[0].AcctPass.clear();
    rig.accounts[0].AcctPassUnread = true;
    QVERIFY(runCheck(rig));
    QVERIFY2(rig.check.statusText().contains(QStringLiteral("keyring has not given")),
             qPrintable(rig.check.statusText()));
    QCOMPARE(rig.list.rowCount(), 0);
}

void TestMailDialogsDovecot::previewOfAnImapAccountSaysItCannot()
{
    MailDialogsRig rig;
    rig.setAccounts({QStringLiteral("127.0.0.1:1")});
    rig.accounts[0].AcctProtocol = MailProtocol::Imap;
    MailPreview p(rig.settings, rig.accounts);
    QSignalSpy done(&p, &MailPreview::finished);
    p.start(rig.accounts[0].MailName, 1, QStringLiteral("7/1"));
    QVERIFY(!done.isEmpty() || done.wait(5000));
    QVERIFY2(p.error().contains(QStringLiteral("IMAP account")), qPrintable(p.error()));
}

void TestMailDialogsDovecot::wizardAccountChecksAfterRestart()
{
    DovecotServer dovecot;
    dovecot.addUser(QStringLiteral("alice"), QStringLiteral("s3cret"));
    dovecot.addMessage(QStringLiteral("alice"), message(1));
    dovecot.addMessage(QStringLiteral("alice"), message(2));
    QString error;
    QVERIFY2(dovecot.start(&error), qPrintable(error));
    MailDialogsRig rig;
    const QString ini = rig.core.env.settingsFile();
    {
        rig.commands->openAccounts();
        MailAccountManager *m = rig.commands->accountManager();
        m->findChild<QPushButton *>(QStringLiteral("cmdAdd"))->click();
        MailAccountWizard *w = m->wizard();
        QVERIFY(w);
        w->findChild<QLineEdit *>(QStringLiteral("txtDisplayName"))->setText(QStringLiteral("Home"));
        w->findChild<QLineEdit *>(QStringLiteral("txtEmailAddress"))
            ->setText(QStringLiteral("alice@example.test"));
        // A pasted value with its line end: stripped, not sent.
        w->findChild<QLineEdit *>(QStringLiteral("txtIncoming"))->setText(dovecot.hostPort() + QStringLiteral("\r\n"));
        w->findChild<QLineEdit *>(QStringLiteral("txtOutgoing"))->setText(QStringLiteral("smtp.example.test"));
        w->findChild<QLineEdit *>(QStringLiteral("txtAccountName"))->setText(QStringLiteral("alice"));
        w->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("s3cret\n"));
        w->findChild<QCheckBox *>(QStringLiteral("chkDefault"))->setChecked(true);
        for (int i = 0; i < 5; ++i)
            w->findChild<QPushButton *>(QStringLiteral("cmdNext"))->click();
        m->findChild<QPushButton *>(QStringLiteral("cmdClose"))->click();
    }
    // The next run of the program loads what the window stored, and checks with it.
    rig.settings = MailSettings{};
    rig.accounts = MailAccounts{};
    SettingsStore store(ini);
    LoadMailSettings(store, rig.settings, rig.core.prompt, QDate(2026, 12, 10));
    LoadMailAccounts(store, rig.settings, rig.accounts);
    QCOMPARE(rig.settings.Accounts, QStringLiteral("Acct-Home"));
    QVERIFY(runCheck(rig));
    QCOMPARE(rig.list.rowCount(), 2);
    QCOMPARE(rig.list.text(0, ColAccount), QStringLiteral("alice@example.test"));
}

void TestMailDialogsDovecot::previewFindsItsMessageAfterRenumbering()
{
    DovecotServer dovecot;
    dovecot.addUser(QStringLiteral("user0"), QStringLiteral("pass0"));
    for (int n = 1; n <= 3; ++n)
        dovecot.addMessage(QStringLiteral("user0"), message(n));
    QString error;
    QVERIFY2(dovecot.start(&error), qPrintable(error));
    MailDialogsRig rig;
    rig.setAccounts({dovecot.hostPort()});
    QVERIFY(runCheck(rig));
    QCOMPARE(rig.list.rowCount(), 3);
    rig.list.setChecked(rowOfTag(rig.list, 1), true);
    QSignalSpy processed(&rig.processor, &MailProcessor::processingFinished);
    QVERIFY(rig.processor.ProcessMail());
    QVERIFY(!processed.isEmpty() || processed.wait(30000));
    QCOMPARE(rig.list.rowCount(), 2);
    QCOMPARE(dovecot.messageFiles(QStringLiteral("user0")).size(), 2);

    // The rows still carry the numbers of the check: 2 and 3, now 1 and 2 on the server.
    MailPreviewWindow window(rig.settings, rig.accounts);
    for (const int tag : {2, 3}) {
        QVERIFY(preview(window, rig.list, rowOfTag(rig.list, tag)));
        QVERIFY2(window.preview().error().isEmpty(), qPrintable(window.preview().error()));
        QCOMPARE(window.fields().at(3), QStringLiteral("Test %1").arg(tag));
    }
    // Nothing was taken off the server.
    QCOMPARE(dovecot.messageFiles(QStringLiteral("user0")).size(), 2);
}

void TestMailDialogsDovecot::previewShowsPlainTextAndErrors()
{
    DovecotServer dovecot;
    dovecot.addUser(QStringLiteral("user0"), QStringLiteral("pass0"));
    dovecot.addMessage(QStringLiteral("user0"),
                       "From: <b>Boss</b> <boss@example.test>\nTo: a@example.test\n"
                       "Subject: <b>x</b>\n\n<html><a href=\"http://x.test\">click</a></html>\n"
                       ".hidden line\n..two dots\nend\n");
    QString error;
    QVERIFY2(dovecot.start(&error), qPrintable(error));
    MailDialogsRig rig;
    rig.setAccounts({dovecot.hostPort()});
    QVERIFY(runCheck(rig));
    QCOMPARE(rig.list.rowCount(), 1);
    MailPreviewWindow window(rig.settings, rig.accounts);
    QVERIFY(preview(window, rig.list, 0));
    QCOMPARE(window.fields().at(3), QStringLiteral("<b>x</b>"));
    const QString body = window.textBox()->toPlainText();
    QVERIFY2(body.contains(QStringLiteral("<html><a href=")), qPrintable(body));
    QVERIFY2(body.contains(QStringLiteral("\n.hidden line\n..two dots\nend")), qPrintable(body));
    window.sourceBox()->setChecked(true);
    QVERIFY(window.textBox()->toPlainText().startsWith(QStringLiteral("From: <b>Boss</b>")) ||
            window.textBox()->toPlainText().contains(QStringLiteral("Subject: <b>x</b>")));

    // A wrong password shows the server's answer instead of waiting for ever.
    rig.accounts[0].AcctPass = QStringLiteral("wrong");
    QVERIFY(preview(window, rig.list, 0));
    QVERIFY2(window.textBox()->toPlainText().startsWith(QStringLiteral("-ERR")),
             qPrintable(window.textBox()->toPlainText()));
    // A row of an address no account has: no other mailbox is asked.
    rig.list.setText(0, ColAccount, QStringLiteral("nobody@example.test"));
    QVERIFY(preview(window, rig.list, 0));
    QCOMPARE(window.textBox()->toPlainText(),
             QStringLiteral("No mail account has the address nobody@example.test."));
}

QTEST_MAIN(TestMailDialogsDovecot)
#include "test_mail_dialogs_dovecot.moc"
