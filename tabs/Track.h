#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QTreeWidgetItem>
#include <QUrl>

// One search result. It is at the same time the row that shows it, so the
// tree view owns the item part and a plain cast turns one into the other.
// Columns: 0 title, 1 duration "mm:ss", 2 size, 3 bitrate (the last two are
// filled later and are not shown by the search tab).
class Track : public QObject, public QTreeWidgetItem
{
    Q_OBJECT
public:
    Track(const QString &strArtist, const QString &strTitle, double fDuration, const QUrl &link,
          const QString &videoId, QObject *parent = nullptr);
    ~Track() override;

    // The artist is not kept: every caller gets "".
    QString artist() const { return QString(); }
    QString title() const;
    QString duration() const;
    QString size() const;
    QString bitrate() const;
    QUrl link() const { return m_link; }
    QString videoId() const { return m_videoId; }

    // A result known by its web page only has no link until the plug-in
    // that found it has resolved the page; plugin is that plug-in's index in
    // the tab's search session.
    QUrl page() const { return m_page; }
    int plugin() const { return m_plugin; }
    void setPage(const QUrl &page, int plugin);
    void setLink(const QUrl &link) { m_link = link; }
    // While the row's stream address is being resolved its title is shown
    // in italics with a tool tip that says so.
    void setResolving(bool bResolving);
    bool isResolving() const { return m_resolving; }

    // Whole seconds of the duration as "mm:ss"; whole hours are dropped.
    static QString durationText(double fDuration);

public slots:
    void setBitrate(int nBitrate);
    void setSize(qint64 nSize);

private:
    QUrl m_link;
    QString m_videoId;
    QUrl m_page;
    int m_plugin = -1;
    bool m_resolving = false;
    mutable QMutex m_mutex;
};
