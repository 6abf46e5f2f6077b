#pragma once
// A QML warning fails the test that caused it: a binding that throws, or assigns a value of
// the wrong type, leaves a view showing something wrong without crashing, and a scene test
// that only looks at a few items would pass. The QML engine reports such warnings with the
// file's URL as their source; scripts report through the "qml" and "js" categories.

#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>

inline bool isQmlWarning (QtMsgType type, const QMessageLogContext& context)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return false;
    const QLatin1StringView category (context.category != nullptr ? context.category : "");
    if (category == QLatin1StringView ("qml") || category == QLatin1StringView ("js"))
        return true;
    const QLatin1StringView file (context.file != nullptr ? context.file : "");
    return file.endsWith (QLatin1StringView (".qml")) || file.endsWith (QLatin1StringView (".js"));
}

/** Installs, once per process, the message handler that turns QML warnings into failures
    of the running test; every message is still printed. */
inline void failTestsOnQmlWarnings()
{
    static const bool installed = [] {
        const QtMessageHandler handler = [] (QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (isQmlWarning (type, context))
                ADD_FAILURE() << "QML warning: " << message.toStdString();
            std::fprintf (stderr, "%s\n", qPrintable (qFormatLogMessage (type, context, message)));
        };
        qInstallMessageHandler (handler);
        return true;
    }();
    (void) installed;
}
