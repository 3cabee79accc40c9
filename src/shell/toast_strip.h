#pragma once

#include "shell/access.h"

#include <QRect>
#include <QString>

namespace nomeva::shell {

// The window's one transient message strip (`global-toast`), faded in and out at the foot of
// the area it is placed over.
class ToastStrip : public MessageStrip {
    Q_OBJECT
public:
    explicit ToastStrip(QWidget* parent);
    // info: the informational look, else the error look.
    void render(const QString& text, bool info, bool visible);
    // Centres the strip at the foot of `area` while it shows.
    void place(const QRect& area);

private:
    bool wantedVisible_ = false;
};

} // namespace nomeva::shell
