// The results column in the real window: the empty state, the list's per-card inputs,
// cards that keep their identity and the scroll position when a result is inserted on top,
// callbacks that carry the card's current row, and the card's derived looks.

#include "main_window.h"
#include "scene_waits.h"
#include "record_model.h"
#include "support/event_loop_wait.h"
#include "ui_test_app.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>

using vantelo::ui::MainWindow;
using vantelo::ui::RecordModel;
using vantelo::ui::ResultData;

namespace
{
// Drives the results column of a real window and reads back what its cards show. The fixture hands
// one shared model to the window, and the cases then edit rows in that model or set properties on
// the window. After each change they let the scene settle, because cards and layouts may lag
// behind, and only then look items up by objectName and compare their properties. The count in the
// header is a window property of its own, which the add helper keeps in step with the model.
QQuickItem* find (QQuickItem* item, const QString& name, int nth = 0)
{
    // Depth first, a parent before its children. All levels of the recursion share nth, which
    // drops only on a name match, so nth 1 passes the first match and returns the second. The
    // lambda calls itself by name, hence std::function instead of auto.
    std::function<QQuickItem*(QQuickItem*)> walk = [&] (QQuickItem* i) -> QQuickItem* {
        if (i->objectName() == name && nth-- == 0)
            return i;
        for (auto* c : i->childItems())
            if (auto* hit = walk (c))
                return hit;
        // Null means fewer than nth + 1 matches, and card relies on it to end its loop.
        return nullptr;
    };
    return walk (item);
}

// Every call makes its own peaks list, and records compare peaks by identity, so two results with
// the same title and volume are still unequal.
ResultData result (const QString& title, float volume = 1.0f)
{
    ResultData r;
    r.title = title;
    r.duration_text = "0:30";
    r.style_id = "nuage";
    r.style_name = "Nuage";
    r.peaks = std::make_shared<const QList<float>> (QList<float> (80, 0.5f));
    r.volume = volume;
    r.loop_enabled = true;
    return r;
}

// GoogleTest builds a new fixture for each case, so every case starts with its own window and an
// empty model.
class ResultsViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs its application object before any window, so this comes first.
        uiTestApp();
        window = MainWindow::create();
        ASSERT_NE (window->window(), nullptr);
        window->set_splash_visible (false);
        // The window and the fixture share the model, so rows the cases change later reach the
        // cards without another set_results.
        window->set_results (model);
        window->show();
        settle();
    }
    void TearDown() override { window->hide(); }
    /** Posted calls delivered and every layout solved, within a bound. */
    QQuickItem* root() { return window->window()->contentItem(); }
    // The row goes in before the count is read, so the count includes it. Position 0 pushes the
    // older rows down, as a new result does.
    void add (int pos, ResultData r)
    {
        model->insertRow (pos, std::move (r));
        window->set_result_count (model->rowCount());
        settle();
    }
    /** The card of the n-th row in painting order (rows are created in model order). */
    QQuickItem* card (int row)
    {
        // Goes by the result_index of the card, not by its place in the tree, as a card inserted
        // on top may come later among its siblings. The card is the first child of its ResultRow,
        // and a ResultRow without children is passed over.
        for (int i = 0; auto* r = find (root(), "ResultRow", i); ++i)
            if (r->childItems().size() > 0 && r->childItems().first()->property ("result_index").toInt() == row)
                return r->childItems().first();
        return nullptr;
    }

    std::shared_ptr<MainWindow> window;
    std::shared_ptr<RecordModel<ResultData>> model = std::make_shared<RecordModel<ResultData>>();
};
} // namespace

TEST_F (ResultsViews, EmptyStateUntilTheFirstResultThenTheListWithItsCount)
{
    // ASSERT, because the next lines read through pointers that would be null if the empty state
    // were absent.
    ASSERT_NE (find (root(), "EmptyResults"), nullptr);
    EXPECT_EQ (find (root(), "EmptyResultsHeading")->property ("text").toString(), "No Results Yet");
    EXPECT_EQ (find (root(), "EmptyResultsHint")->property ("text").toString(),
               "Generate your first ambient soundscape\nand it will appear here");
    // find ignores visibility, so null means the list is not in the scene at all, rather than
    // hidden.
    EXPECT_EQ (find (root(), "ResultsList"), nullptr);

    add (0, result ("a"));
    add (0, result ("b"));
    EXPECT_EQ (find (root(), "EmptyResults"), nullptr);
    ASSERT_NE (find (root(), "ResultsList"), nullptr);
    // The header shows result_count, not the number of rows.
    window->set_result_count (12);
    settle();
    EXPECT_EQ (find (root(), "ResultsCount")->property ("text").toString(), "(12)");
}

TEST_F (ResultsViews, CardsFollowTheWindowIndicesByTheirRow)
{
    // Each goes on top, so adding c, b, a leaves a at row 0, b at 1 and c at 2.
    for (auto t : { "c", "b", "a" })
        add (0, result (t));
    // Playing, loading and exporting each get a different row, so an index that reached the wrong
    // card shows up in the table below.
    window->set_playing_index (1);
    window->set_is_paused (true);
    window->set_output_elapsed_text ("1:07");
    window->set_output_playback_progress (0.25f);
    window->set_loading_result_index (2);
    window->set_exporting_result_index (0);
    window->set_newest_appear_progress (0.5f);
    settle();

    struct Expect
    {
        bool newest, playing, loading, exporting;
        const char* elapsed;
        double progress, appear;
    };
    // Row 1 is paused: is_playing is false, yet it keeps the elapsed text and progress. The other
    // rows show "0:00" and -1 instead. The appear progress of 0.5 reaches only the newest card,
    // row 0, while the rest stand at 1.
    const Expect rows[] = {
        { true, false, false, true, "0:00", -1.0, 0.5 },
        { false, false, false, false, "1:07", 0.25, 1.0 },
        { false, false, true, false, "0:00", -1.0, 1.0 },
    };
    for (int i = 0; i < 3; ++i)
    {
        auto* c = card (i);
        ASSERT_NE (c, nullptr) << i;
        EXPECT_EQ (c->property ("is_newest").toBool(), rows[i].newest) << i;
        EXPECT_EQ (c->property ("is_playing").toBool(), rows[i].playing) << i;
        EXPECT_EQ (c->property ("is_loading").toBool(), rows[i].loading) << i;
        EXPECT_EQ (c->property ("is_exporting").toBool(), rows[i].exporting) << i;
        EXPECT_EQ (c->property ("elapsed_text").toString(), rows[i].elapsed) << i;
        EXPECT_NEAR (c->property ("playback_progress").toDouble(), rows[i].progress, 1e-6) << i;
        EXPECT_NEAR (c->property ("appear_progress").toDouble(), rows[i].appear, 1e-6) << i;
    }
    // The playing index is still 1, so lifting the pause alone must turn the card back to playing.
    window->set_is_paused (false);
    settle();
    EXPECT_TRUE (card (1)->property ("is_playing").toBool());
}

TEST_F (ResultsViews, InsertionOnTopKeepsTheScrollAndTheCardsOwnState)
{
    // No row has the number -2, so a failure that prints it means the callback did not run.
    int played = -2;
    window->on_play_clicked ([&] (int row) { played = row; });
    // r5 ends on top and r0 at the bottom, so the card taken from row 1 below is that of r4.
    for (int i = 0; i < 6; ++i)
        add (0, result (QString ("r%1").arg (i)));
    auto* scroller = find (root(), "ResultsScroller");
    ASSERT_NE (scroller, nullptr);
    QQuickItem* second = card (1);
    // This flag lives on the card and not in the row, so a card rebuilt from the model would lose
    // it.
    second->setProperty ("show_volume", true);
    scroller->setProperty ("contentY", 120.0);
    settle();

    add (0, result ("newest"));
    EXPECT_DOUBLE_EQ (scroller->property ("contentY").toDouble(), 120.0);
    EXPECT_EQ (card (2), second); // the same card, one row further down
    EXPECT_TRUE (second->property ("show_volume").toBool());

    // A changed row keeps the card and its open volume row.
    auto changed = model->row (2);
    changed.saved = true;
    model->setRow (2, changed);
    settle();
    EXPECT_EQ (card (2), second);
    EXPECT_TRUE (second->property ("show_volume").toBool());

    // A click on the card's play button reports its current row.
    auto* cell = find (second, "PlayCell");
    ASSERT_NE (cell, nullptr);
    // Scrolls the card to the top of the view so that the click lands within it. The offset is
    // that of the parent, since the card's own y is relative to its ResultRow.
    scroller->setProperty ("contentY", second->parentItem()->y());
    settle();
    // Mapped only after the scroll has settled, as the cell's scene position moved with it.
    const QPointF at = cell->mapToScene (QPointF (22, 40));
    // A click needs both events. The pressed button counts as held during the press and no longer
    // during the release, which is how Qt reports buttons.
    for (auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease })
    {
        QMouseEvent event (type,
                           at,
                           window->window()->mapToGlobal (at),
                           Qt::LeftButton,
                           type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                           Qt::NoModifier);
        QGuiApplication::sendEvent (window->window(), &event);
    }
    settle();
    // The card of r4 was inserted at row 0, stood at 1 when it was picked up and is now at 2, so a
    // row number remembered from earlier would fail.
    EXPECT_EQ (played, 2);
}

TEST_F (ResultsViews, VolumeIconPercentAndSaveButtonFollowTheRow)
{
    add (0, result ("a"));
    auto* c = card (0);
    ASSERT_NE (c, nullptr);
    c->setProperty ("show_volume", true);
    // The icon follows the volume itself, not the rounded percent: 0.01 and 0.011 both read "1%",
    // but only the second leaves muted. Likewise 0.399 and 0.4 both read "40%" on either side of
    // the step from low to high. The percent is rounded to the nearest, so 0.456 gives 46.
    const struct
    {
        float volume;
        const char* icon;
        const char* percent;
    } cases[] = {
        { 0.009f, "speaker_muted", "1%" }, { 0.01f, "speaker_muted", "1%" },  { 0.011f, "speaker_low", "1%" },
        { 0.399f, "speaker_low", "40%" },  { 0.4f, "speaker_high", "40%" },   { 0.41f, "speaker_high", "41%" },
        { 0.004f, "speaker_muted", "0%" }, { 0.456f, "speaker_high", "46%" }, { 1.0f, "speaker_high", "100%" },
    };
    for (const auto& v : cases)
    {
        // A copy with one field changed keeps the same peaks list, so the volume is all that
        // differs.
        auto r = model->row (0);
        r.volume = v.volume;
        model->setRow (0, r);
        settle();
        EXPECT_EQ (find (c, "VolumeIcon")->property ("name").toString(), v.icon) << v.volume;
        EXPECT_EQ (find (c, "VolumePercent")->property ("text").toString(), v.percent) << v.volume;
    }

    // Looks the label up on each call, so no pointer is kept across the state changes.
    auto label = [&] { return find (c, "SaveLabel"); };
    EXPECT_EQ (label()->property ("text").toString(), "Save");
    window->set_exporting_result_index (0);
    settle();
    EXPECT_EQ (label()->property ("text").toString(), "Saving…");
    EXPECT_EQ (label()->property ("color").value<QColor>(), QColor ("#F0F0F2"));
    // The row becomes saved while its export still runs, and the export wins: the text stays
    // "Saving…" until the index is cleared to -1.
    auto r = model->row (0);
    r.saved = true;
    r.accent = QColor ("#FF8800");
    model->setRow (0, r);
    settle();
    EXPECT_EQ (label()->property ("text").toString(), "Saving…");
    window->set_exporting_result_index (-1);
    settle();
    EXPECT_EQ (label()->property ("text").toString(), "Saved");
    EXPECT_EQ (label()->property ("color").value<QColor>(), QColor ("#FF8800"));
    r.accent = QColor (0, 0, 0, 0); // no accent of its own: the default teal
    // r still has saved set from above, so only the accent changes and the label stays in its
    // saved look.
    model->setRow (0, r);
    settle();
    EXPECT_EQ (label()->property ("color").value<QColor>(), QColor ("#4FD1C5"));
}

TEST_F (ResultsViews, AResultKeptQuieterSaysSoOnItsCardInsideItsWidthWhateverElseTheRowChanges)
{
    const QString said = "Kept 10.0 dB under the usual loudness, at -23.1 LUFS";
    add (0, result ("plain"));
    auto held = result ("held");
    held.level_note = said;
    // Goes on top, so the card with the note is row 0 and the plain one row 1.
    add (0, held);
    auto* withLine = card (0);
    auto* without = card (1);
    ASSERT_NE (withLine, nullptr);
    ASSERT_NE (without, nullptr);
    auto* none = find (without, "ResultLevelNote");
    // A card without a note may leave the item out or hide it.
    EXPECT_TRUE (none == nullptr || ! none->isVisible());
    // Run again after each change on the same card pointer. A failed ASSERT_NE leaves only this
    // lambda, not the whole case, so when tells in which state it failed.
    auto inside = [&] (QQuickItem* c, const char* when) {
        auto* line = find (c, "ResultLevelNote");
        ASSERT_NE (line, nullptr) << when;
        EXPECT_TRUE (line->isVisible()) << when;
        EXPECT_EQ (line->property ("text").toString(), said) << when;
        // Within the card's content, every word drawn, and clear of the rows around it.
        const QRectF box = line->mapRectToItem (c, QRectF (0, 0, line->width(), line->height()));
        // Only the bottom edge of the chip is used, so a width of 1 is enough.
        const QRectF chip = find (c, "ResultStyleChip")->mapRectToItem (c, QRectF (0, 0, 1, find (c, "ResultStyleChip")->height()));
        auto* saveRow = find (c, "ResultSaveRow");
        const QRectF save = saveRow->mapRectToItem (c, QRectF (0, 0, saveRow->width(), saveRow->height()));
        // The content keeps 16 px free on both sides: on a card 400 px wide, the line must lie
        // between 16 and 384.
        EXPECT_GE (box.left(), 16.0) << when;
        EXPECT_LE (box.right(), c->width() - 16.0) << when;
        // Text wider or taller than its item would spill out or be cut, even with the item itself
        // in place. The half pixel allows for rounding in text measurement.
        EXPECT_LE (line->property ("contentWidth").toReal(), line->width() + 0.5) << when;
        EXPECT_GE (line->height(), line->property ("contentHeight").toReal() - 0.5) << when;
        EXPECT_GE (box.top(), chip.bottom()) << when;
        EXPECT_LE (box.bottom(), save.top()) << when;
        // The note must add height to the card, not take it from the other rows.
        EXPECT_GT (c->height(), without->height()) << when;
    };
    inside (withLine, "as listed");
    // A new width can wrap the note differently, so every bound is measured again once the layout
    // has settled.
    for (const int width : { 1100, 1400 })
    {
        window->window()->setWidth (width);
        settle();
        inside (withLine, width == 1100 ? "at 1100 px" : "at 1400 px");
    }
    // Played, saved, its volume and loop changed: the row changes, the line stays.
    window->set_playing_index (0);
    // The copy carries level_note along, so the edits below leave the note as it was.
    auto r = model->row (0);
    r.saved = true;
    r.volume = 0.3f;
    r.loop_enabled = false;
    model->setRow (0, r);
    settle();
    inside (withLine, "played and saved");
    window->set_playing_index (-1);
}
