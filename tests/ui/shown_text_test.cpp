// A path quoted in a message the program built (the error banner's, the toast's) is drawn
// as the path it is: its folders from left to right whatever script a folder is written in,
// and the sentence around it in its own order.

#include "model/quoted_name.h"
#include "shown_text.h"
#include "ui_test_app.h"

#include <QFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>

TEST (ShownText, AQuotedPathKeepsItsFoldersInOrderWhateverItsFirstFoldersScript)
{
    uiTestApp();
    const char* paths[] = {
        "\u05E9\u05DC\u05D5\u05DD/12/\u05E2\u05D5\u05DC\u05DD/take.wav", // Hebrew first folder, digits
        "\u0645\u0644\u0641\u0627\u062A 5/\u0635\u0648\u062A/34", // Arabic folders only
        "/tmp/\u05E9\u05DC\u05D5\u05DD/12", // a Latin root, a Hebrew folder
        "x/y/z",
    };
    for (const char* path : paths)
    {
        SCOPED_TRACE (path);
        const QString drawn = vantelo::ui::Typeset::message (
            vantelo::ui::shownMessage (QString::fromStdString ("the folder " + vantelo::quotedName (path) + " cannot be made")));
        QTextLayout layout (drawn, QFont());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth (1e6);
        layout.endLayout();
        ASSERT_EQ (layout.lineCount(), 1);

        // Every folder separator lies to the right of the one before it, and the sentence's
        // own words to either side.
        const qsizetype first = drawn.indexOf (QLatin1Char ('/')), made = drawn.indexOf (QLatin1String (" cannot"));
        ASSERT_GE (first, 0);
        qreal last = line.cursorToX (int (drawn.indexOf (QLatin1String ("folder"))) + 6);
        for (qsizetype i = first; i >= 0; i = drawn.indexOf (QLatin1Char ('/'), i + 1))
        {
            const qreal x = line.cursorToX (int (i));
            EXPECT_GT (x, last) << "the separator at " << i << " of " << drawn.toStdString();
            last = x;
        }
        EXPECT_GT (line.cursorToX (int (made) + 1), last) << "the sentence goes on before the path's end";
    }
}
