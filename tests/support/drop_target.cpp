// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a file manager, run as a process of its own: a window that takes dropped file
// URLs and copies what they name into its folder, as a file manager copies a drop. It writes
// "ready" once its window is on the screen and "done" (the names received, one a line) after a
// drop.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSaveFile>
#include <QTest>
#include <QUrl>
#include <QWidget>

namespace {

void writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
}

class DropTarget final : public QWidget {
public:
    explicit DropTarget(const QString& folder) : m_folder(folder) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        QByteArray names;
        QDir().mkpath(m_folder + QStringLiteral("/received"));
        for (const QUrl& url : event->mimeData()->urls()) {
            const QFileInfo source(url.toLocalFile());
            names += source.fileName().toUtf8() + '\n';
            QFile::copy(source.filePath(),
                        m_folder + QStringLiteral("/received/") + source.fileName());
        }
        event->acceptProposedAction();
        writeAtomically(m_folder + QStringLiteral("/done"), names);
    }

private:
    QString m_folder;
};

} // namespace

// drop_target FOLDER X,Y,WIDTH,HEIGHT
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QStringList numbers = QString::fromLatin1(argv[2]).split(u',');
    if (numbers.size() != 4)
        return 2;
    DropTarget target(folder);
    target.setWindowTitle(QStringLiteral("drop target"));
    target.setGeometry(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(),
                       numbers[3].toInt());
    target.show();
    if (!QTest::qWaitForWindowExposed(&target))
        return 3;
    writeAtomically(folder + QStringLiteral("/ready"), QByteArray::number(app.applicationPid()));
    return app.exec();
}
