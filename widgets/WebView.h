#pragma once

#include <QUrl>
#include <QWidget>

class QShowEvent;

// The main window's web view. The web engine is large (linking it cost a
// tenth of every start, making its first page another fifth), and the
// window keeps its view hidden; so the engine lives in a module of its own,
// loaded when the view is first shown. Until then this is an empty widget.
class WebView : public QWidget
{
    Q_OBJECT
public:
    explicit WebView(QWidget *parent = nullptr);

    // The address loaded once the engine is there.
    void setStartUrl(const QUrl &url);
    QUrl startUrl() const { return m_startUrl; }
    // With delegation on, a clicked link is not followed but reported by
    // linkClicked(). Set before the view is first shown: the engine takes
    // it when it starts.
    void setDelegateLinks(bool delegate);
    bool delegateLinks() const { return m_delegateLinks; }

    // The engine's view once loaded; null before, or if the module is missing.
    QWidget *view() const { return m_view; }
    bool hasStarted() const { return m_started; }

signals:
    void linkClicked(const QUrl &url);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();

    QUrl m_startUrl;
    bool m_delegateLinks = false;
    bool m_started = false;
    QWidget *m_view = nullptr;
};
