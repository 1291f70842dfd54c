// SPDX-License-Identifier: GPL-3.0-or-later
// The account passwords in a real keyring, on a private session bus.
#include "PrivateKeyring.h"
#include "platform/BackgroundKeyring.h"
#include "platform/KeychainSecretStore.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace kvorn;
using kvorn::test::PrivateKeyring;


class TestKeychain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        if (!m_keyring.start(&error))
            QSKIP(qPrintable(error));
        // Before anything in this process opens the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_keyring.address().toUtf8());
        QVERIFY(KeychainSecretStore::sessionBusPresent());
    }

    void passwordsKeptAndRemoved()
    {
        KeychainSecretStore store(QStringLiteral("K-Vorn test"));
        QString secret;
        QCOMPARE(store.read(QStringLiteral("mail account Home"), &secret),
                 SecretStore::Result::NotFound);
        // Texts a password may hold: blanks, non-Latin letters, a line's worth of symbols.
        const QString password = QStringLiteral(" Grüße пароль 密码 \"'&;$ ");
        QCOMPARE(store.write(QStringLiteral("mail account Home"), password),
                 SecretStore::Result::Ok);
        QCOMPARE(store.write(QStringLiteral("mail account Work"), QStringLiteral("other")),
                 SecretStore::Result::Ok);

        KeychainSecretStore again(QStringLiteral("K-Vorn test"));
        QCOMPARE(again.read(QStringLiteral("mail account Home"), &secret), SecretStore::Result::Ok);
        QCOMPARE(secret, password);
        QCOMPARE(again.write(QStringLiteral("mail account Home"), QStringLiteral("changed")),
                 SecretStore::Result::Ok);
        QCOMPARE(again.read(QStringLiteral("mail account Home"), &secret), SecretStore::Result::Ok);
        QCOMPARE(secret, QStringLiteral("changed"));

        QCOMPARE(again.remove(QStringLiteral("mail account Home")), SecretStore::Result::Ok);
        QCOMPARE(again.read(QStringLiteral("mail account Home"), &secret),
                 SecretStore::Result::NotFound);
        QCOMPARE(again.read(QStringLiteral("mail account Work"), &secret), SecretStore::Result::Ok);
        QCOMPARE(secret, QStringLiteral("other"));
        // Another program's entries are apart from ours.
        KeychainSecretStore stranger(QStringLiteral("Someone else"));
        QCOMPARE(stranger.read(QStringLiteral("mail account Work"), &secret),
                 SecretStore::Result::NotFound);
    }

    // The keyring is slow to answer (starting, or asking the user to unlock or create a
    // keyring): the caller's event loop keeps turning all the while, and the password is
    // stored once it answers.
    void aSlowKeyringNeverHoldsUpTheEventLoop()
    {
        const QString key = QStringLiteral("mail account Slow");
        BackgroundKeyring keyring(makeKeychainAsker(QStringLiteral("K-Vorn test")), 60000);
        QSignalSpy answers(&keyring, &BackgroundKeyring::answered);
        QSignalSpy waiting(&keyring, &BackgroundKeyring::waitingChanged);
        m_keyring.freeze(true);
        QTimer::singleShot(5000, this, [this] { m_keyring.freeze(false); });

        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        QTimer turn;
        connect(&turn, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        turn.start(10);
        QCOMPARE(keyring.write(key, QStringLiteral("s3cret")), SecretStore::Result::Pending);
        // A second save of the same password asks nothing more.
        QCOMPARE(keyring.write(key, QStringLiteral("s3cret")), SecretStore::Result::Pending);
        QVERIFY(keyring.waiting());
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 40000);
        const qint64 answeredAfter = clock.elapsed();
        turn.stop();
        qInfo("keyring answered after %lld ms; the longest the event loop stood still: %lld ms",
              answeredAfter, longest);
        QVERIFY(answeredAfter >= 4500);
        QVERIFY2(longest < 500, qPrintable(QString::number(longest)));
        QCOMPARE(answers.at(0).at(0).toString(), key);
        QCOMPARE(answers.at(0).at(1).value<SecretStore::Result>(), SecretStore::Result::Ok);
        QVERIFY(answers.at(0).at(2).toBool());
        QTRY_VERIFY(!waiting.isEmpty() && !waiting.last().at(0).toBool());
        QVERIFY(!keyring.waiting());
        // Known now: answered from memory, without asking the keyring.
        QCOMPARE(keyring.write(key, QStringLiteral("s3cret")), SecretStore::Result::Ok);
        QString secret;
        QCOMPARE(keyring.read(key, &secret), SecretStore::Result::Ok);
        QCOMPARE(secret, QStringLiteral("s3cret"));
        KeychainSecretStore direct(QStringLiteral("K-Vorn test"));
        QCOMPARE(direct.read(key, &secret), SecretStore::Result::Ok);
        QCOMPARE(secret, QStringLiteral("s3cret"));
    }

    // The end of the program: a keyring that does not answer holds it up no longer than the
    // time given.
    void theEndNeverWaitsForAKeyring()
    {
        m_keyring.freeze(true);
        QElapsedTimer clock;
        clock.start();
        {
            BackgroundKeyring keyring(makeKeychainAsker(QStringLiteral("K-Vorn test")), 60000);
            QString secret;
            QCOMPARE(keyring.read(QStringLiteral("mail account Home"), &secret),
                     SecretStore::Result::Pending);
            QCOMPARE(keyring.write(QStringLiteral("mail account Work"), QStringLiteral("x")),
                     SecretStore::Result::Pending);
            QVERIFY(!keyring.waitForAnswers(300));
            QVERIFY(keyring.waiting());
        }
        const qint64 ended = clock.elapsed();
        m_keyring.freeze(false);
        qInfo("the end waited %lld ms for a keyring that did not answer", ended);
        QVERIFY2(ended < 2000, qPrintable(QString::number(ended)));
    }

private:
    PrivateKeyring m_keyring;
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "test_keychain.moc"
