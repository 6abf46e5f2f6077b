#pragma once
// The application's font as every window sets it when it is made (MainWindow::create): set
// by a test program's application object as it is made, so that its first window changes
// nothing the left-behind check sees for the tests after it.

#include <QFont>
#include <QGuiApplication>

inline void setTheWindowsApplicationFont()
{
    QFont font = QGuiApplication::font();
    font.setFamilies ({ QStringLiteral ("Inter") });
    QGuiApplication::setFont (font);
}
