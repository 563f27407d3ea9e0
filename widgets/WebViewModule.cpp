// The web view module: built as its own shared library so that the web engine
// is loaded only by a program that shows a web view.
#include "widgets/WebViewModule.h"

#include <QWebPage>
#include <QWebView>

extern "C" Q_DECL_EXPORT QWidget *velotune_create_web_view(QWidget *parent, bool delegateLinks)
{
    auto *view = new QWebView(parent);
    view->page()->setLinkDelegationPolicy(delegateLinks ? QWebPage::DelegateAllLinks : QWebPage::DontDelegateLinks);
    return view;
}
