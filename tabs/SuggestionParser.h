#pragma once

#include <QByteArray>
#include <QStringList>

// Turns the suggestion service's JSON answer into lines "artist album
// track". Anything that is not the expected JSON gives no lines.
class SuggestionParser
{
public:
    static QStringList parse(const QByteArray &body);
};
