// SPDX-License-Identifier: GPL-3.0-or-later
// The popup killer on a headless GNOME Shell, run as an unprivileged user and set up with
// `kvorn --desktop-setup` as a user would: K-Vorn's window watch reports plain native
// Wayland windows, follows their titles, closes the black-listed ones, and answers nobody
// but K-Vorn.
#include "KillerRig.h"
#include "RealBrowser.h"
#include "desktops/HeadlessGnome.h"
#include "platform/gnome/GnomeWindowSystem.h"
#include "popups/LogListModel.h"

#include <QDBusMessage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace kvorn;
using namespace kvorn::test;

namespace {

// The id of the titled window with this title, or 0.
WindowId windowTitled(WindowSystem &windows, const QString &title)
{
    for (const WindowId id : windows.titledWindows()) {
        if (windows.title(id) == title)
            return id;
    }
    return 0;
}

bool writePage(const QString &path, const QByteArray &title, const QByteArray &body = {})
{
    QFile page(path);
    return page.open(QIODevice::WriteOnly) &&
           page.write("<!DOCTYPE html><html><head><title>" + title + "</title></head>" + body +
                      "</html>\n") > 0;
}

// The shell's windows as "class|title", for the failure messages and the checks.
QStringList windowsOf(WindowSystem &windows)
{
    QStringList out;
    for (const WindowId id : windows.titledWindows())
        out.append(windows.windowClass(id).name + QLatin1Char('|') + windows.title(id));
    out.sort();
    return out;
}

} // namespace

class TestGnome : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HeadlessGnome> m_gnome;
    std::unique_ptr<GnomeWindowSystem> m_windows;

private Q_SLOTS:
    void initTestCase()
    {
        m_gnome = std::make_unique<HeadlessGnome>();
        QVERIFY2(m_gnome->start(), qPrintable(m_gnome->errorText()));
        m_windows = std::make_unique<GnomeWindowSystem>(m_gnome->session().bus());
        QVERIFY2(m_windows->watching(), qPrintable(m_windows->problem()));
    }
    void cleanupTestCase()
    {
        m_windows.reset();
        m_gnome.reset();
    }

    void setupInstalledAndEnabledTheWatchForTheUser()
    {
        const QString out = QString::fromLocal8Bit(m_gnome->setupOutput);
        QCOMPARE(m_gnome->setupExitCode, 0);
        const QString folder = m_gnome->session().home() +
                               QStringLiteral("/.local/share/gnome-shell/extensions/") +
                               GnomeWindowSystem::extensionUuid();
        QVERIFY2(out.contains(QStringLiteral("Installed the K-Vorn window watch for GNOME Shell")), qPrintable(out));
        QVERIFY(QFile::exists(folder + QStringLiteral("/extension.js")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/metadata.json")));
        QVERIFY2(out.contains(QStringLiteral("Added kvorn-windowwatch@kvorn.org to GNOME Shell's enabled extensions.")), qPrintable(out));
        // No shell ran yet: the user is told it starts at the next log-in.
        QVERIFY2(out.contains(QStringLiteral("To do: The window watch starts with GNOME Shell at your next log-in.")), qPrintable(out));

        // Run again in the running session, it finds everything in place and says so.
        QByteArray again;
        QCOMPARE(m_gnome->session().run(QStringLiteral(KVORN_PROGRAM), {QStringLiteral("--desktop-setup")}, &again), 0);
        QVERIFY2(again.contains("among GNOME Shell's enabled extensions already"), again.constData());
        QVERIFY2(again.contains("The window watch runs now"), again.constData());
    }

    void othersOnTheBusAreTurnedAway()
    {
        // Another program of the session (a connection that does not own K-Vorn's name)
        // may neither list nor close windows.
        const QString name = QStringLiteral("kvorn-test-other");
        QDBusConnection other = QDBusConnection::connectToBus(m_gnome->session().busAddress(), name);
        QVERIFY(other.isConnected());
        const auto cleanup = qScopeGuard([&name] { QDBusConnection::disconnectFromBus(name); });
        for (const auto &[method, args] :
             {std::pair{QStringLiteral("List"), QVariantList{}},
              std::pair{QStringLiteral("Close"), QVariantList{QVariant::fromValue(quint64(1))}}}) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.kvorn.WindowWatch"), QStringLiteral("/org/kvorn/WindowWatch"),
                QStringLiteral("org.kvorn.WindowWatch1"), method);
            call.setArguments(args);
            const QDBusMessage reply = other.call(call, QDBus::Block, 5000);
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
        }
    }

    void windowsAreFollowedAndClosed()
    {
        int news = 0;
        m_windows->setChangeHandler([&news] { ++news; });
        WaylandTestWindow window(m_gnome->clientEnvironment(), QStringLiteral("chromium"),
                                 QStringLiteral("Untitled"));
        QVERIFY2(window.waitShown(), window.errors().constData());
        QTRY_VERIFY(windowTitled(*m_windows, QStringLiteral("Untitled")) != 0);
        const WindowId id = windowTitled(*m_windows, QStringLiteral("Untitled"));
        QCOMPARE(m_windows->windowClass(id), (WindowClass{QStringLiteral("chromium"), QStringLiteral("chromium"), true}));

        // A retitle is news at once, under the same id.
        const int before = news;
        const std::uint64_t changes = m_windows->changeCount();
        window.retitle(QStringLiteral("Gewinnspiel \u00e4\u00f6\u00fc - Chromium"));
        QTRY_COMPARE(m_windows->title(id), QStringLiteral("Gewinnspiel \u00e4\u00f6\u00fc - Chromium"));
        QVERIFY(news > before);
        QVERIFY(m_windows->changeCount() > changes);

        QVERIFY(m_windows->requestClose(id));
        QVERIFY(window.waitForEnd(15000));
        QTRY_VERIFY(!m_windows->titledWindows().contains(id));
        QCOMPARE(m_windows->title(id), QString());
        QVERIFY(!m_windows->requestClose(id));
        m_windows->setChangeHandler({});
    }

    void popupKillerClosesBlackListedAndRetitledPopups()
    {
        const QProcessEnvironment env = m_gnome->clientEnvironment();
        KillerRig rig(*m_windows);
        m_windows->setChangeHandler([&rig] { rig.loop.windowsChanged(); });
        rig.core.controller.load();
        rig.blackList(QStringLiteral("*casino*"));

        WaylandTestWindow news(env, QStringLiteral("chromium"), QStringLiteral("Casino News - Chromium"));
        WaylandTestWindow harmless(env, QStringLiteral("chromium"), QStringLiteral("Weather - Chromium"));
        WaylandTestWindow terminal(env, QStringLiteral("org.gnome.Terminal"), QStringLiteral("casino - bash"));
        rig.lists.whiteList().append({QStringLiteral("*news*"), true, {}, {}});
        QVERIFY(news.waitShown() && harmless.waitShown() && terminal.waitShown());

        // A black-listed window closes and is booked once.
        WaylandTestWindow popup(env, QStringLiteral("chromium"), QStringLiteral("Free Casino Bonus - Chromium"));
        QVERIFY(popup.waitShown());
        // Closed is what the shell says: now and then the test window's process outlives a
        // close that reached it before its first configure, while its window is gone.
        const auto closedByTheShell = [&](const QString &title, int booked) {
            return rig.lists.logList().count() == booked && windowTitled(*m_windows, title) == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(closedByTheShell(QStringLiteral("Free Casino Bonus - Chromium"), 1),
                                 15000);

        // A pop-up shows up as "Untitled" and gets its page title a moment later.
        WaylandTestWindow late(env, QStringLiteral("chromium"), QStringLiteral("Untitled"));
        QVERIFY(late.waitShown());
        QTRY_VERIFY(windowTitled(*m_windows, QStringLiteral("Untitled")) != 0);
        QTest::qWait(300);
        QVERIFY(late.isRunning());
        late.retitle(QStringLiteral("Casino Royale Jackpot - Chromium"));
        QTRY_VERIFY_WITH_TIMEOUT(
            closedByTheShell(QStringLiteral("Casino Royale Jackpot - Chromium"), 2), 15000);

        QTest::qWait(600);
        QVERIFY(news.isRunning() && harmless.isRunning() && terminal.isRunning());
        QCOMPARE(rig.lists.logList().count(), 2);
        QStringList booked{rig.lists.logList().entry(0).text, rig.lists.logList().entry(1).text};
        booked.sort();
        QCOMPARE(booked, (QStringList{QStringLiteral("Casino Royale Jackpot"), QStringLiteral("Free Casino Bonus")}));
        QCOMPARE(rig.log.KilledPops(), 2);
        m_windows->setChangeHandler({});
    }

    void browserPopupIsClosedPageWindowStays_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("chromium") << int(RealBrowser::Chromium)
                                  << QStringList{QStringLiteral("--ozone-platform=wayland")}
                                  << QStringList{} << QStringLiteral("chromium")
                                  << QStringLiteral(" - Chromium");
        QTest::newRow("firefox") << int(RealBrowser::Firefox) << QStringList{}
                                 << QStringList{QStringLiteral("MOZ_ENABLE_WAYLAND=1")}
                                 << QStringLiteral("firefox-esr")
                                 << QStringLiteral(" \u2014 Mozilla Firefox");
    }
    void browserPopupIsClosedPageWindowStays()
    {
        // A script pop-up opens as "Untitled" (Chromium) or "Mozilla Firefox" and gets its
        // page title a moment later: the killer follows the title.
        QFETCH(int, kind);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, appId);
        QFETCH(QString, suffix);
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

        KillerRig rig(*m_windows);
        m_windows->setChangeHandler([&rig] { rig.loop.windowsChanged(); });
        const auto cleanup = qScopeGuard([this] { m_windows->setChangeHandler({}); });
        rig.core.controller.load();
        rig.blackList(QStringLiteral("*casino*"));

        QProcessEnvironment env = m_gnome->clientEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const QString &pair : std::as_const(environment))
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        RealBrowser browser(browserKind, env, folder,
                            QUrl::fromLocalFile(folder + QStringLiteral("/news.html")).toString(),
                            arguments);
        QVERIFY2(browser.isRunning(), browser.output().right(3000).constData());

        // Browsers start slowly on a busy machine.
        QTRY_VERIFY2_WITH_TIMEOUT(rig.lists.logList().count() == 1,
                                  qPrintable(windowsOf(*m_windows).join(u", ") + u'\n' +
                                             QString::fromLocal8Bit(browser.output().right(3000))),
                                  60000);
        QCOMPARE(rig.lists.logList().entry(0).text, QStringLiteral("Free Casino Bonus"));
        QCOMPARE(rig.log.KilledPops(), 1);

        // Only the pop-up went: the browser and its page's window stay.
        const QStringList page{appId + u'|' + QStringLiteral("Daily News") + suffix};
        QTRY_COMPARE_WITH_TIMEOUT(windowsOf(*m_windows), page, 20000);
        QTest::qWait(500);
        QVERIFY(browser.isRunning());
        QCOMPARE(windowsOf(*m_windows), page);
        QCOMPARE(rig.lists.logList().count(), 1);
    }

    void programSeesGnomeShellWindowsAndClosesPopups()
    {
        // The real program takes K-Vorn's name on the bus: the test's window system gives
        // it up first, as only one K-Vorn runs in a session.
        m_windows.reset();
        QVERIFY(m_gnome->session().writeProgramFile(QStringLiteral("spamlist.kbl"), "1\xff*casino*\r\n"));
        SessionProgram program(m_gnome->session(), {QStringLiteral("QT_QPA_PLATFORM=wayland"),
                                                    QStringLiteral("WAYLAND_DISPLAY=wayland-0")});
        QVERIFY2(program.waitFor("popup killer sees GNOME Shell's windows"), program.err.constData());
        QVERIFY2(program.waitFor("Windows seen via GNOME Shell"), program.err.constData());
        QVERIFY2(program.waitFor("running;"), program.err.constData());

        const QProcessEnvironment env = m_gnome->clientEnvironment();
        WaylandTestWindow harmless(env, QStringLiteral("chromium"), QStringLiteral("Weather - Chromium"));
        WaylandTestWindow late(env, QStringLiteral("chromium"), QStringLiteral("Untitled"));
        QVERIFY(harmless.waitShown() && late.waitShown());
        QTest::qWait(300);
        QVERIFY(late.isRunning());
        late.retitle(QStringLiteral("Free Casino Bonus - Chromium"));
        QVERIFY2(late.waitForEnd(20000), program.err.constData());
        QVERIFY2(program.waitFor("Popups Killed: 1 "), program.err.constData());
        QTest::qWait(300);
        QVERIFY(harmless.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestGnome)
#include "tst_gnome.moc"
