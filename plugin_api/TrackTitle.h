#pragma once

#include <QString>
#include <QStringList>

// How a plug-in names the artist of a result: the text before the first
// " - " of the title, or the whole title when it has none. The title itself
// stays whole. Every plug-in splits the same way, so one search lists the
// rows of all of them alike.
class TrackTitle
{
public:
    static QString artistOf(const QString &title) { return title.split(QStringLiteral(" - ")).constFirst(); }
};
