// Setters of process-wide state, one a line; the guard beside this tree reads only the
// environment and the mask, so each of the others is a fault. Comments and strings that
// name a setter are none: alarm (1), "installTranslator (t)".
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTranslator>

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <iostream>
#include <locale>

void planted (QCoreApplication& app, QObject* filter, QTranslator* translator, const cpu_set_t& set)
{
    setenv ("PLANTED", "1", 1);
    umask (077);
    sched_setaffinity (0, sizeof (set), &set);
    alarm (60);
    std::cout.imbue (std::locale::classic());
    QFont::insertSubstitution ("Planted", "Other");
    QFontDatabase::addApplicationFont ("planted.ttf");
    QGuiApplication::setLayoutDirection (Qt::RightToLeft);
    QGuiApplication::setFont (QFont ("Planted"));
    app.installEventFilter (filter);
    QCoreApplication::installTranslator (translator);
    shm_open ("/planted", 0, 0);
    signal (SIGUSR1, SIG_IGN);
}
