#pragma once
// The application's font as every window sets it when it is made (MainWindow::create): set
// by a test program's application object as it is made, so that what a test reads before its
// first window is made is what it reads after.

#include <QFont>
#include <QGuiApplication>

inline void setTheWindowsApplicationFont()
{
    QFont font = QGuiApplication::font();
    font.setFamilies ({ QStringLiteral ("Inter") });
    QGuiApplication::setFont (font);
}
