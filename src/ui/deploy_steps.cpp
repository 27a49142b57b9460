// SPDX-License-Identifier: GPL-3.0-or-later
#include "deploy_steps.h"

#include "imagetool/argument_lines.h"
#include "imagetool/tool_runner.h"

#include <algorithm>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace corvel {

namespace {

// Image paths for the boot file. SavedBootFile holds a one-time copy of a different earlier boot
// file.
const QString BootFolder = QStringLiteral("/nextzxos");
const QString BootFile = QStringLiteral("/nextzxos/autoexec.bas");
const QString SavedBootFile = QStringLiteral("/nextzxos/autoexec.corvel-saved.bas");

// Byte-for-byte comparison. It is false when either file cannot be opened, so a missing file
// counts as different. The size check avoids reading files whose sizes differ.
bool sameContent(const QString& a, const QString& b) {
    QFile first(a);
    QFile second(b);
    return first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) &&
           first.size() == second.size() && first.readAll() == second.readAll();
}

// Cuts at the last slash: "/a/b" gives "/a". "/a" (cut at 0) gives "/", and a name with no slash
// (cut -1) also gives "/".
QString parentFolder(const QString& folder) {
    const qsizetype cut = folder.lastIndexOf(u'/');
    return cut <= 0 ? QStringLiteral("/") : folder.left(cut);
}

// Bounds-checked, so callers may ask about i + 1 past the last step.
bool isMakeFolder(const DeployPlan& plan, qsizetype i) {
    return i < plan.steps.size() && plan.steps[i].kind == DeployStep::Kind::MakeFolder;
}

} // namespace

DeploySteps::DeploySteps(AppState& state, QString image, int totalFiles)
    : m_state(state), m_image(std::move(image)), m_total(totalFiles) {
    // Shows 0/total straight away, so the status bar resets before the first tool run.
    showProgress(0);
}

// Every run of the tool costs a process start, so folders are made with as few as will do:
// the tool's mkdir makes every missing parent, so of nested folders only the deepest needs a
// run, and a put of a folder's contents makes its target itself once the parent is there.
bool DeploySteps::folderMadeLater(const DeployPlan& plan, qsizetype i) const {
    // Example: mkdir /a followed by mkdir /a/b skips /a, because the second run makes it. The "/"
    // appended to folder keeps /ab from counting as nested in /a.
    const QString& folder = plan.steps[i].target;
    if (isMakeFolder(plan, i + 1))
        return plan.steps[i + 1].target.startsWith(folder + u'/');
    // The last step has no run after it, so its folder must be made now.
    if (i + 1 >= plan.steps.size())
        return false;
    const DeployStep& next = plan.steps[i + 1];
    // A folder followed by a put of a folder's contents into it is skipped only if its parent is
    // "/" or already known to exist. The put makes only the target itself.
    const QString parent = parentFolder(folder);
    return next.target == folder && next.source.endsWith(u'/') &&
           (parent == u"/" || m_madeFolders.contains(parent));
}

Status DeploySteps::copy(const DeployPlan& plan) {
    for (qsizetype i = 0; i < plan.steps.size(); ++i) {
        const DeployStep& step = plan.steps[i];
        if (step.kind == DeployStep::Kind::MakeFolder) {
            if (folderMadeLater(plan, i))
                continue;
            if (Status made = makeFolder(step.target); !made)
                return made;
        } else if (Status copied = put(step.source, step.target, step.files); !copied) {
            return copied;
        } else if (step.source.endsWith(u'/')) {
            m_madeFolders.insert(step.target);
        }
    }
    return succeeded();
}

Status DeploySteps::installBoot(const QString& bootFile) {
    // The folder is made first, so both the mv and the put below have somewhere to go.
    if (Status made = makeFolder(BootFolder); !made)
        return made;
    // The scratch folder and the fetched copies are removed when scratch goes out of scope.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return Status::failure(ErrorKind::Io,
                               QStringLiteral("no temporary folder for the boot file"));
    const QString current = scratch.filePath(QStringLiteral("current"));
    // Keeping happens only if the image already has a boot file, it differs from the new one, and
    // no saved copy exists yet. The saved copy is fetched only to test that it exists.
    if (fetch(BootFile, current) && !sameContent(current, bootFile) &&
        !fetch(SavedBootFile, scratch.filePath(QStringLiteral("saved")))) {
        const Status kept = run(QStringLiteral("keeping ") + BootFile,
                                {QStringLiteral("mv"), m_image, BootFile, SavedBootFile});
        if (!kept)
            return kept;
        m_state.window->logLine(QStringLiteral("Kept the earlier ") + BootFile +
                                QStringLiteral(" as ") + SavedBootFile);
    }
    // The boot file counts as one file of progress, matching the +1 that copyAndBoot adds to the
    // total.
    return put(bootFile, BootFile, 1);
}

Status DeploySteps::makeFolder(const QString& folder) {
    Status made =
        run(QStringLiteral("making ") + folder, {QStringLiteral("mkdir"), m_image, folder});
    // On success, records the folder and each parent up to but not including "/". For example,
    // /a/b/c adds /a/b/c, /a/b and /a. Nothing is recorded on failure.
    for (QString level = folder; made && level != u"/"; level = parentFolder(level))
        m_madeFolders.insert(level);
    return made;
}

Status DeploySteps::put(const QString& source, const QString& target, int files) {
    // State read by takeLine while the run is in progress. m_stepFiles caps per-file progress at
    // this step's planned count.
    m_stepFiles = files;
    m_copiedInStep = 0;
    const Status status = run(QStringLiteral("copying ") + source + QStringLiteral(" to ") + target,
                              {QStringLiteral("put"), QStringLiteral("-u"), QStringLiteral("-v"),
                               m_image, source, target});
    // Progress moves on by the planned count whether files were copied, unchanged or the run
    // failed, so the bar ends exactly at the end of this step.
    m_doneBefore += files;
    m_stepFiles = 0;
    showProgress(m_doneBefore);
    return status;
}

bool DeploySteps::fetch(const QString& imageFile, const QString& destination) {
    // The description is empty because only a bool comes back. The existence check treats a get
    // that ends without error but writes nothing as a missing file.
    return run(QString(), {QStringLiteral("get"), m_image, imageFile, destination}) &&
           QFile::exists(destination);
}

Status DeploySteps::run(const QString& what, const QStringList& arguments) {
    // Every output line reaches takeLine while the tool runs, which is what moves progress during
    // a put.
    return toolRunStatus(runToolReading(m_state, m_state.hdfmonkeyExe, arguments,
                                        [this](const QString& output) { takeLine(output); }),
                         what);
}

// put --update --verbose prints the image path of each file it copies, then "copied N,
// unchanged M"; an image path always starts with "/".
void DeploySteps::takeLine(const QString& line) {
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression counts(QStringLiteral("^copied (\\d+), unchanged (\\d+)$"));
    if (line.startsWith(u'/')) {
        m_state.window->logLine(QStringLiteral("Copied ") + line);
        ++m_copiedInStep;
        // Example: doneBefore 5 and stepFiles 3. A fourth copied line still shows 8, not 9.
        showProgress(m_doneBefore + std::min(m_copiedInStep, m_stepFiles));
        return;
    }
    // Counts add up across all puts, the boot file's included. Lines that are neither a path nor
    // the summary are ignored.
    if (const auto match = counts.match(line); match.hasMatch()) {
        m_copied += match.captured(1).toInt();
        m_unchanged += match.captured(2).toInt();
    }
}

void DeploySteps::showProgress(int done) {
    // The bar's maximum is at least 1, so an empty plan with no boot file shows 0/0 on a range of
    // 0 to 1.
    m_state.window->setStatusProgress(1, done, FieldStyle::Raised, 0, std::max(m_total, 1));
    m_state.window->setStatusText(2, QStringLiteral("Deploying... ") + QString::number(done) +
                                         u'/' + QString::number(m_total));
}

} // namespace corvel
