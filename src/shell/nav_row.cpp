/*
 * Builds the row of back and home buttons and returns both, so that the calling screen can connect
 * them; no press is handled here.
 */
#include "shell/nav_row.h"

#include "shell/widgets.h"

#include <QHBoxLayout>

namespace nomeva::shell {

NavRow addNavRow(QWidget* parent, QBoxLayout* column, const std::string& backId, const std::string& homeId)
{
    auto* row = nestedLayout<QHBoxLayout>();
    NavRow nav;
    nav.back = button(parent, "← Indietro", backId.c_str());
    nav.back->setAccessibleName("Indietro");
    nav.home = button(parent, "⌂ Home", homeId.c_str());
    nav.home->setAccessibleName("Home");
    row->addWidget(nav.back);
    row->addWidget(nav.home);
    // The stretch takes the spare width and keeps both buttons at the start.
    row->addStretch(1);
    column->addLayout(row);
    return nav;
}

} // namespace nomeva::shell
