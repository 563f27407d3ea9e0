#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The yt-dlp plug-in's choices, read from the settings store the program
// shares with its plug-ins at the start of each search or resolution.
struct YtDlpSettings
{
    QString program;            // "yt-dlp" (looked up on PATH) unless chosen
    QStringList extraArguments; // put before "--" on every command line
    int searchLimitMs = 0;
    int resolveLimitMs = 0;
    QDate minimumVersion; // older releases are reported once

    static constexpr int DefaultSearchLimitSeconds = 120;
    static constexpr int DefaultResolveLimitSeconds = 60;
    static const char *defaultMinimumVersion() { return "2025.01.01"; }

    static YtDlpSettings load();
};
