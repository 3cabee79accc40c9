#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace nomeva::host {

// One running copy per user: the first process listens on a per-user local socket; a later
// one connects, asks the first to show itself, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString key);
    ~SingleInstance() override;

    // True when another copy answered and was asked to come forward.
    bool handOverToRunning();
    // Starts listening; onActivate runs when a later copy hands over.
    bool listen(std::function<void()> onActivate);

    static QString defaultKey();

private:
    QString key_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onActivate_;
};

} // namespace nomeva::host
