#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Where a window stored in an earlier run goes now: screens may have been
// unplugged or changed size since.
namespace WindowPlacement {

// The stored rectangle moved (and shrunk, down to `minimum`) so that it
// lies on the screen it overlaps most, or on the first screen (the primary
// one) when it overlaps none. `screens` are the screens' free areas. Null
// when nothing is stored or there is no screen.
QRect fit(const QRect &stored, const QList<QRect> &screens, const QSize &minimum);

} // namespace WindowPlacement
