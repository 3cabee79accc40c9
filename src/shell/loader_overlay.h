#pragma once

#include <QWidget>

namespace nomeva::shell {

// The loading indicator over the whole window (`app-loader`) while start-up prepares the exercises.
class LoaderOverlay : public QWidget {
    Q_OBJECT
public:
    explicit LoaderOverlay(QWidget* parent);
};

} // namespace nomeva::shell
