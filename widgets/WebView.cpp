/*
 * Puts the web engine's view into this widget the first time it is shown, loading the engine
 * module then. Until then the widget holds only an empty layout with no margins. The module's
 * create function is looked up once per process, trying each module folder in turn. The first call
 * to start() creates the view, adds it to the layout, passes on its linkClicked signal and loads
 * the stored start address.
 */
#include "widgets/WebView.h"

#include "app/AppPaths.h"
#include "log/Log.h"
#include "widgets/WebViewModule.h"

#include <QLibrary>
#include <QVBoxLayout>

namespace {

// Beside the executable, else in the library folder relative to it
// (../lib/velotune, where both an installation and the build tree keep it).
WebViewModule::CreateFunction loadModule()
{
    // The static is set only once, so a missing module is logged and searched for a single time,
    // and every later call gets the same null result.
    static WebViewModule::CreateFunction create = [] {
        for (const QString &folder : AppPaths::moduleFolders()) {
            const QString path = folder + QStringLiteral("/velotune-webview");
            QLibrary library(path);
            if (auto fn = reinterpret_cast<WebViewModule::CreateFunction>(library.resolve(WebViewModule::kCreateSymbol)))
                return fn;
        }
        VT_LOG << "Web view module not found in " << AppPaths::moduleFolders().join(QStringLiteral(", "));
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

// Before start() this only stores the address, which start() then hands to the view; afterwards it
// also loads it.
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
    // m_started is set before anything can fail, so if the module or the view is missing the
    // widget stays empty and start() is never retried.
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
    // The view's type is only known inside the module, so the string-based connect needs its
    // linkClicked(QUrl) signal.
    connect(m_view, SIGNAL(linkClicked(QUrl)), this, SIGNAL(linkClicked(QUrl)));
    if (!m_startUrl.isEmpty())
        m_view->setProperty("url", m_startUrl);
}
