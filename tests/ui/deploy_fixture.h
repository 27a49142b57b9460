// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagetool/image_fixture.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace corvel::test {

// A started application with the real image tool, a bare FAT16 image that mtools reads as it
// is, the .NET emulator stand-in at the emulator's place and a project folder beside them.
class DeployFixture : public ImageFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    QString project(const QString& relative = QString()) const {
        return startFolder() + QStringLiteral("project/") + relative;
    }
    void writeDeployFile(const QStringList& lines);
    // Opens folder (below the project) in the PC explorer.
    void showInExplorer(const QString& folder);
    // F9 pressed on the focused control, then the events it made handled.
    void pressF9();

    // What the emulator stand-in was started with; empty when it was not started.
    QStringList emulatorArguments() const;
    void forgetEmulatorRun() const;
    // The stand-in keeps the image open after it starts, as a running game does.
    void emulatorHoldsTheImage() const;
    bool imageHeldBy(qint64 pid) const;
    qint64 imageHolder() const;

    QByteArray imageBytes() const;
    // A file of the image read by mtools ("<missing>" when mtools cannot read it).
    QByteArray mtoolsRead(const QString& imagePath) const;
    bool fsckClean() const;
    QStringList linesStartingWith(const QString& prefix) const;

    QString emulatorRecord() const { return startFolder() + QStringLiteral("emulator.rec"); }
    QString emulatorPath() const { return startFolder() + QStringLiteral("cspect/cspect.exe"); }
};

} // namespace corvel::test
