// SPDX-License-Identifier: GPL-3.0-or-later
// The popup killer on a headless KWin (KDE Plasma's compositor), run as an unprivileged
// user and set up with `kvorn --desktop-setup` as a user would: KWin then grants the real
// program its window list, and the program closes black-listed native Wayland windows,
// pop-ups retitled after they appear included, and spares the rest.
#include "RealBrowser.h"
#include "desktops/HeadlessKwin.h"
#include "platform/kde/KdeSetup.h"
#include "platform/kde/KdeWindowSystem.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace kvorn;
using namespace kvorn::test;

namespace {

bool writePage(const QString &path, const QByteArray &title, const QByteArray &body = {})
{
    QFile page(path);
    return page.open(QIODevice::WriteOnly) &&
           page.write("<!DOCTYPE html><html><head><title>" + title + "</title></head>" + body +
                      "</html>\n") > 0;
}

} // namespace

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

    void programWithoutTheGrantSaysWhatToDo()
    {
        // A copy elsewhere is a program no desktop entry names: KWin shows it nothing, and
        // the status bar says so and what to do.
        const QString copy = m_kwin->session().home() + QStringLiteral("/elsewhere-kvorn");
        QVERIFY(QFile::copy(QStringLiteral(KVORN_PROGRAM), copy));
        QVERIFY(m_kwin->session().user().own(copy, 0755));
        SessionProgram program(m_kwin->session(),
                               {QStringLiteral("QT_QPA_PLATFORM=wayland"),
                                QStringLiteral("WAYLAND_DISPLAY=kvorn-kwin")},
                               copy);
        QVERIFY2(program.waitFor("no KDE Plasma windows (KWin does not grant the window list)"),
                 program.err.constData());
        QVERIFY2(program.waitFor("Wayland windows cannot be seen: KDE Plasma does not grant K-Vorn "
                                 "the window list; run \"kvorn --desktop-setup\", then start K-Vorn again"),
                 program.err.constData());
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
        QVERIFY2(popup.waitForEnd(20000), program.err.constData());
        QVERIFY2(program.waitFor("Popups Killed: 1 "), program.err.constData());

        // A pop-up shows up as "Untitled" and gets its page title a moment later.
        WaylandTestWindow late(env, QStringLiteral("chromium"), QStringLiteral("Untitled"));
        QVERIFY(late.waitShown());
        QTest::qWait(300);
        QVERIFY(late.isRunning());
        late.retitle(QStringLiteral("Casino Royale Jackpot - Chromium"));
        QVERIFY2(late.waitForEnd(20000), program.err.constData());
        QVERIFY2(program.waitFor("Popups Killed: 2 "), program.err.constData());

        QTest::qWait(500);
        QVERIFY(harmless.isRunning() && terminal.isRunning());
        QVERIFY2(!program.waitFor("Popups Killed: 3 ", 100), program.err.constData());
    }

    void browserPopupIsClosedPageWindowStays_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::newRow("chromium") << int(RealBrowser::Chromium)
                                  << QStringList{QStringLiteral("--ozone-platform=wayland")}
                                  << QStringList{};
        QTest::newRow("firefox") << int(RealBrowser::Firefox) << QStringList{}
                                 << QStringList{QStringLiteral("MOZ_ENABLE_WAYLAND=1")};
    }
    void browserPopupIsClosedPageWindowStays()
    {
        // A script pop-up opens as "Untitled" (Chromium) or "Mozilla Firefox" and gets its
        // page title a moment later: the program follows the title.
        QFETCH(int, kind);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        const auto browserKind = RealBrowser::Kind(kind);
        if (RealBrowser::program(browserKind).isEmpty())
            QSKIP("the browser is not installed");
        if (RealBrowser::isolation().isEmpty())
            QSKIP("no network namespace to keep the browser off the network (needs root or "
                  "user namespaces)");
        QTemporaryDir pages;
        const QString folder = pages.path();
        QVERIFY(writePage(folder + QStringLiteral("/bonus.html"), "Free Casino Bonus"));
        QVERIFY(writePage(folder + QStringLiteral("/news.html"), "Daily News",
                          "<body onload=\"window.open('bonus.html', '', 'width=400,height=300')\">"
                          "news</body>"));
        // A program folder and settings of this case's own: the kill counters start at 0.
        const QString own = m_kwin->session().home() + QStringLiteral("/") +
                            QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(own + QStringLiteral("/kvorn")) && QDir().mkpath(own + QStringLiteral("/config")));
        QFile list(own + QStringLiteral("/kvorn/spamlist.kbl"));
        QVERIFY(list.open(QIODevice::WriteOnly) && list.write("1\xff*casino*\r\n") > 0);
        list.close();
        for (const QString &path : {own, own + QStringLiteral("/kvorn"), own + QStringLiteral("/config"),
                                    list.fileName()})
            QVERIFY(m_kwin->session().user().own(path, path == list.fileName() ? 0644 : 0755));
        SessionProgram program(m_kwin->session(), {QStringLiteral("QT_QPA_PLATFORM=wayland"),
                                                   QStringLiteral("WAYLAND_DISPLAY=kvorn-kwin"),
                                                   QStringLiteral("KVORN_HOME=") + own + QStringLiteral("/kvorn"),
                                                   QStringLiteral("XDG_CONFIG_HOME=") + own + QStringLiteral("/config")});
        QVERIFY2(program.waitFor("running;"), program.err.constData());

        QProcessEnvironment env = m_kwin->clientEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const QString &pair : std::as_const(environment))
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        RealBrowser browser(browserKind, env, folder,
                            QUrl::fromLocalFile(folder + QStringLiteral("/news.html")).toString(),
                            arguments);
        QVERIFY2(browser.isRunning(), browser.output().right(3000).constData());
        // Browsers start slowly on a busy machine.
        QVERIFY2(program.waitFor("Popups Killed: 1 ", 60000),
                 (program.err.right(3000) + browser.output().right(3000)).constData());
        QTest::qWait(1000);
        QVERIFY(browser.isRunning());
        QVERIFY2(!program.waitFor("Popups Killed: 2 ", 100), program.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestKde)
#include "tst_kde.moc"
