#include "controller/fitted_file_name.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace vantelo
{
std::string fittedFileName (const std::string& head, const std::string& tail, size_t limit)
{
    if (head.size() + tail.size() <= limit)
        return head + tail;
    const size_t room = tail.size() < limit ? limit - tail.size() : 0;
    // Bytes are counted on the text as it is encoded again: a byte that is no UTF-8 comes
    // back as U+FFFD, three bytes, and the name must fit as it is written.
    const QString text = QString::fromUtf8 (head.data(), qsizetype (head.size()));
    QTextBoundaryFinder clusters (QTextBoundaryFinder::Grapheme, text);
    std::string kept;
    qsizetype from = 0;
    for (qsizetype to = clusters.toNextBoundary(); to > 0; to = clusters.toNextBoundary())
    {
        const QByteArray cluster = QStringView (text).sliced (from, to - from).toUtf8();
        if (kept.size() + size_t (cluster.size()) > room)
            break;
        kept.append (cluster.constData(), size_t (cluster.size()));
        from = to;
    }
    return kept + tail;
}
} // namespace vantelo
