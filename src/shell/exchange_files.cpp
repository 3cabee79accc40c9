/*
 * Asks the user for a save or import path through the system file dialogs and returns nothing when
 * the dialog is cancelled. Both dialogs share one remembered folder, so a choice in either sets
 * where the next one opens.
 */
#include "shell/exchange_files.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace nomeva::shell {

// Falls back in order: the last chosen folder, the documents folder, then the home folder if the
// platform reports no documents location.
QString DialogExchangeFiles::startFolder() const
{
    if (!lastFolder_.isEmpty())
        return lastFolder_;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

std::optional<std::filesystem::path> DialogExchangeFiles::chooseSavePath(const std::string& suggestedName,
                                                                         const std::string& mediaType)
{
    // A prefix test, so "text/csv; charset=utf-8" also selects the CSV filter; every other type
    // gets JSON.
    const bool csv = mediaType.rfind("text/csv", 0) == 0;
    const QString filter = csv ? QStringLiteral("File CSV (*.csv)") : QStringLiteral("File JSON (*.json)");
    const QString chosen = QFileDialog::getSaveFileName(
        parent_, QStringLiteral("Salva l'export"),
        QDir(startFolder()).filePath(QString::fromStdString(suggestedName)), filter);
    // A cancelled dialog returns an empty string, and the remembered folder stays as it was.
    if (chosen.isEmpty())
        return std::nullopt;
    lastFolder_ = QFileInfo(chosen).absolutePath();
    return std::filesystem::path(chosen.toStdString());
}

std::optional<std::filesystem::path> DialogExchangeFiles::chooseImportFile()
{
    const QString chosen = QFileDialog::getOpenFileName(parent_, QStringLiteral("Importa JSON"), startFolder(),
                                                        QStringLiteral("File JSON (*.json)"));
    if (chosen.isEmpty())
        return std::nullopt;
    lastFolder_ = QFileInfo(chosen).absolutePath();
    return std::filesystem::path(chosen.toStdString());
}

} // namespace nomeva::shell
