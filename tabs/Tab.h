#pragma once

#include "widgets/NotifyToolTip.h"

#include <QString>
#include <QTreeWidget>
#include <QUrl>

class TabPainter;

// The abstract base of every tab page: the search tab and the downloads
// tab. The main window drives playback through these
// operations on whatever page is current.
class Tab : public QTreeWidget
{
    Q_OBJECT
public:
    explicit Tab(QWidget *parent = nullptr);
    ~Tab() override;

    TabPainter *painter() const { return m_painter; }

    // What type() answers. The numbers are older than the names and stay.
    enum Kind { KindDownloads = 0, KindSearch = 2 };
    virtual int type() = 0;
    virtual void setLoopPlaying(bool bLoop) = 0;

public slots:
    virtual void playSelected() = 0;
    virtual void playCurrent() = 0;
    virtual void playNext(bool bRandom) = 0;
    virtual void playPrevious(bool bRandom) = 0;
    virtual void pauseCurrent() = 0;

signals:
    void itemsCountChanged(int nCount);
    void play(QString strArtist, QString strTitle, QString strDuration, QUrl url, Tab *pTab);
    void onStartPlaying(NotifyToolTip::TypeNotify typeTooltip, QString strArtist, QString strTitle,
                        QString strSize);
    void pause();

private slots:
    void onTabPainterItemChanged();

protected:
    TabPainter *m_painter;
};
