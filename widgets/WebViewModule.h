#pragma once

class QWidget;

// What the program and the web view module agree on. The module is the only
// part of the program that links the web engine.
namespace WebViewModule {

// QWidget *velotune_create_web_view(QWidget *parent, bool delegateLinks):
// a web view (its page made) whose link clicks are reported by its
// linkClicked(QUrl) signal instead of followed when delegateLinks is true.
using CreateFunction = QWidget *(*)(QWidget *parent, bool delegateLinks);
constexpr char kCreateSymbol[] = "velotune_create_web_view";

} // namespace WebViewModule
