// The web view module: built as its own shared library so that the web engine
// is loaded only by a program that shows a web view.
#include "widgets/WebViewModule.h"

#include <QDynamicPropertyChangeEvent>
#include <QWebPage>
#include <QWebView>

namespace {

class ModuleWebView : public QWebView
{
public:
    ModuleWebView(QWidget *parent, bool delegateLinks)
        : QWebView(parent)
    {
        apply(delegateLinks);
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::DynamicPropertyChange
            && static_cast<QDynamicPropertyChangeEvent *>(e)->propertyName() == WebViewModule::kDelegateLinksProperty)
            apply(property(WebViewModule::kDelegateLinksProperty).toBool());
        return QWebView::event(e);
    }

private:
    void apply(bool delegateLinks)
    {
        page()->setLinkDelegationPolicy(delegateLinks ? QWebPage::DelegateAllLinks : QWebPage::DontDelegateLinks);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT QWidget *velotune_create_web_view(QWidget *parent, bool delegateLinks)
{
    return new ModuleWebView(parent, delegateLinks);
}
