#pragma once

#include "engine/export_panel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace nomeva::shell {

// The export panel's files through the system's save and open dialogs.
class DialogExchangeFiles final : public ExchangeFiles {
public:
    explicit DialogExchangeFiles(QWidget* parent) : parent_(parent) {}

    std::optional<std::filesystem::path> chooseSavePath(const std::string& suggestedName,
                                                        const std::string& mediaType) override;
    std::optional<std::filesystem::path> chooseImportFile() override;

private:
    QString startFolder() const;

    QPointer<QWidget> parent_;
    QString lastFolder_;
};

} // namespace nomeva::shell
