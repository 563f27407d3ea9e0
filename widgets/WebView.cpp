#include "widgets/WebView.h"

#include "app/AppPaths.h"
#include "log/Log.h"
#include "widgets/WebViewModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QVBoxLayout>

namespace {

// Beside the executable, in the installed library folder, else where the
// build put it (for programs run from elsewhere in the build tree, such as the
// tests).
WebViewModule::CreateFunction loadModule()
{
    static WebViewModule::CreateFunction create = [] {
        QStringList paths;
        for (const QString &folder : AppPaths::moduleFolders())
            paths << folder + QStringLiteral("/velotune-webview");
        paths << QStringLiteral(VELOTUNE_BUILD_BIN_DIR "/velotune-webview");
        for (const QString &path : paths) {
            QLibrary library(path);
            if (auto fn = reinterpret_cast<WebViewModule::CreateFunction>(library.resolve(WebViewModule::kCreateSymbol)))
                return fn;
        }
        VT_LOG << "Web view module not found beside " << QCoreApplication::applicationDirPath();
        return WebViewModule::CreateFunction(nullptr);
    }();
    return create;
}

} // namespace

WebView::WebView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void WebView::setStartUrl(const QUrl &url)
{
    m_startUrl = url;
    if (m_view)
        m_view->setProperty("url", url);
}

void WebView::setDelegateLinks(bool delegate)
{
    m_delegateLinks = delegate;
}

void WebView::showEvent(QShowEvent *event)
{
    start();
    QWidget::showEvent(event);
}

void WebView::start()
{
    if (m_started)
        return;
    m_started = true;
    VT_SCOPE("WebView::start");
    WebViewModule::CreateFunction create = loadModule();
    if (!create)
        return;
    m_view = create(this, m_delegateLinks);
    if (!m_view)
        return;
    layout()->addWidget(m_view);
    connect(m_view, SIGNAL(linkClicked(QUrl)), this, SIGNAL(linkClicked(QUrl)));
    if (!m_startUrl.isEmpty())
        m_view->setProperty("url", m_startUrl);
}
