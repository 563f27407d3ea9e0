#pragma once

#include <QString>

// The settings store the program and its plug-ins share, and the keys both
// sides read. velotune-search opens the same store, so a command-line search
// honours what the program's menus chose.
class SharedSettings
{
public:
    static QString organization() { return QStringLiteral("Brisklane Company"); }
    static QString application() { return QStringLiteral("Velotune"); }

    // "SearchSources/<source>": whether a search goes to that plug-in; a
    // source without a stored value is searched.
    static QString sourceKey(const QString &source) { return QStringLiteral("SearchSources/") + source; }

    // The yt-dlp plug-in: the program to run ("yt-dlp" on PATH when empty),
    // extra arguments (a list), time limits of one search and one link
    // resolution in seconds, and the release date ("YYYY.MM.DD") below which
    // a version is reported as too old.
    static QString ytDlpProgram() { return QStringLiteral("yt-dlp/Program"); }
    static QString ytDlpExtraArguments() { return QStringLiteral("yt-dlp/ExtraArguments"); }
    static QString ytDlpSearchLimit() { return QStringLiteral("yt-dlp/SearchTimeLimit"); }
    static QString ytDlpResolveLimit() { return QStringLiteral("yt-dlp/ResolveTimeLimit"); }
    static QString ytDlpMinimumVersion() { return QStringLiteral("yt-dlp/MinimumVersion"); }
};
