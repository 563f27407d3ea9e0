#pragma once

#include <QString>
#include <QUrl>

// Where a download's stream address came from when a plug-in resolved it
// from a web page: enough to ask again once the address has expired. The
// plug-in is kept by name, since the order of the loaded plug-ins can change
// between runs; an empty name means any plug-in that resolves page addresses.
struct PageSource {
    QUrl page;
    QString videoId;
    QString plugin;
    int maxHeight = 0; // as asked of the resolver: 0 for sound only

    bool isValid() const { return page.isValid() && !page.isEmpty(); }
    bool operator==(const PageSource &other) const
    {
        return page == other.page && videoId == other.videoId && plugin == other.plugin
               && maxHeight == other.maxHeight;
    }
    bool operator!=(const PageSource &other) const { return !(*this == other); }
};
