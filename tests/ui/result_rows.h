#pragma once
// Result rows for the scene tests: a listed card with a short flat waveform.

#include "ui_records.h"

#include <QList>
#include <QString>

#include <memory>

/** A result card's row with a short flat waveform. */
inline vantelo::ui::ResultData resultRow (const QString& title)
{
    vantelo::ui::ResultData r;
    r.title = title;
    r.duration_text = "0:30";
    r.style_id = "nuage";
    r.style_name = "Nuage";
    r.peaks = std::make_shared<const QList<float>> (QList<float> (80, 0.5f));
    return r;
}
