// SPDX-License-Identifier: GPL-3.0-or-later
// The popup killer on a headless KWin (KDE Plasma's compositor), run as an unprivileged
// user and set up with `kvorn --desktop-setup` as a user would: KWin then grants the real
// program its window list, and the program closes black-listed native Wayland windows,
// pop-ups retitled after they appear included, and spares the rest.
#include "desktops/HeadlessKwin.h"
#include "platform/kde/KdeSetup.h"
#include "platform/kde/KdeWindowSystem.h"

#include <QTest>

using namespace kvorn;
using namespace kvorn::test;

class TestKde : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HeadlessKwin> m_kwin;

private Q_SLOTS:
    void initTestCase()
    {
        m_kwin = std::make_unique<HeadlessKwin>();
        QVERIFY2(m_kwin->start(), qPrintable(m_kwin->errorText()));
    }
    void cleanupTestCase() { m_kwin.reset(); }

    void setupWroteTheGrantForThisProgram()
    {
        const QString out = QString::fromLocal8Bit(m_kwin->setupOutput);
        QCOMPARE(m_kwin->setupExitCode, 0);
        const QString entry = m_kwin->session().home() + QStringLiteral("/.local/share/applications/") +
                              KdeSetup::entryName();
        QVERIFY2(out.contains(QStringLiteral("Wrote ") + entry), qPrintable(out));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("\nExec=" KVORN_PROGRAM "\n"));
        QVERIFY(text.contains("\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n"));
        QVERIFY(text.contains("\nNoDisplay=true\n"));

        // Again: the grant is found in place, nothing is written twice.
        QByteArray again;
        QCOMPARE(m_kwin->session().run(QStringLiteral(KVORN_PROGRAM), {QStringLiteral("--desktop-setup")}, &again), 0);
        QVERIFY2(again.contains("the window list already"), again.constData());
    }

    void programWithoutTheGrantSeesNothing()
    {
        // This test program is named by no desktop entry.
        KdeWindowSystem windows(QFile::encodeName(m_kwin->socket()).constData());
        QVERIFY(windows.connected());
        QVERIFY(!windows.offersWindows());
        QVERIFY(windows.titledWindows().isEmpty());
    }

    void programClosesBlackListedAndRetitledPopups()
    {
        QVERIFY(m_kwin->session().writeProgramFile(QStringLiteral("spamlist.kbl"), "1\xff*casino*\r\n"));

        SessionProgram program(m_kwin->session(), {QStringLiteral("QT_QPA_PLATFORM=wayland"),
                                                   QStringLiteral("WAYLAND_DISPLAY=kvorn-kwin")});
        QVERIFY2(program.waitFor("popup killer sees KDE Plasma's windows"), program.err.constData());
        QVERIFY2(program.waitFor("Windows seen via KDE Plasma"), program.err.constData());
        QVERIFY2(program.waitFor("running;"), program.err.constData());

        const QProcessEnvironment env = m_kwin->clientEnvironment();
        WaylandTestWindow harmless(env, QStringLiteral("chromium"), QStringLiteral("Weather - Chromium"));
        WaylandTestWindow terminal(env, QStringLiteral("org.kde.konsole"), QStringLiteral("casino - bash"));
        QVERIFY(harmless.waitShown() && terminal.waitShown());

        WaylandTestWindow popup(env, QStringLiteral("chromium"), QStringLiteral("Free Casino Bonus - Chromium"));
        QVERIFY2(popup.waitForEnd(10000), program.err.constData());
        QVERIFY2(program.waitFor("Popups Killed: 1 "), program.err.constData());

        // A pop-up shows up as "Untitled" and gets its page title a moment later.
        WaylandTestWindow late(env, QStringLiteral("chromium"), QStringLiteral("Untitled"));
        QVERIFY(late.waitShown());
        QTest::qWait(300);
        QVERIFY(late.isRunning());
        late.retitle(QStringLiteral("Casino Royale Jackpot - Chromium"));
        QVERIFY2(late.waitForEnd(10000), program.err.constData());
        QVERIFY2(program.waitFor("Popups Killed: 2 "), program.err.constData());

        QTest::qWait(500);
        QVERIFY(harmless.isRunning() && terminal.isRunning());
        QVERIFY2(!program.waitFor("Popups Killed: 3 ", 100), program.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestKde)
#include "tst_kde.moc"
