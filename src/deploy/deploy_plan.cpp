// SPDX-License-Identifier: GPL-3.0-or-later
#include "deploy_plan.h"

#include <numeric>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace corvel {

namespace {

// Avoids a double slash at the root: ("/", "a") gives "/a", and ("/a", "b") gives "/a/b".
QString imageChild(const QString& folder, const QString& name) {
    return folder == u"/" ? u'/' + name : folder + u'/' + name;
}

// Turns copy lines into an ordered list of steps. m_madeFolders spans every copy, so a folder
// shared by several lines is made once. It holds a reference to the skip patterns, which
// planDeploy's file outlives.
class DeployPlanner final {
public:
    explicit DeployPlanner(const NamePatterns& skip) : m_skip(skip) {}

    // The image folder is made even when the source itself is skipped. With contentsOnly, the skip
    // patterns are tested on the children, not on the source's own name.
    void addCopy(const DeployCopy& copy) {
        makeFolder(copy.imageFolder);
        const QFileInfo source(copy.source);
        if (copy.contentsOnly) {
            putContents(copy.source, copy.imageFolder);
            return;
        }
        if (m_skip.matches(source.fileName()))
            return;
        const QString target = imageChild(copy.imageFolder, source.fileName());
        if (!copy.sourceIsFolder) {
            put(copy.source, target, 1);
            return;
        }
        makeFolder(target);
        putContents(copy.source, target);
    }

    DeployPlan take() { return std::move(m_plan); }

private:
    // Each level on its own, so the tool never has to make parents; a folder already made
    // by an earlier line is not asked for again.
    void makeFolder(const QString& folder) {
        QString path;
        for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) {
            // The first part starts from "/", so "a/b" yields the steps "/a" and then "/a/b".
            path = imageChild(path.isEmpty() ? QStringLiteral("/") : path, part);
            if (m_madeFolders.contains(path))
                continue;
            m_madeFolders.insert(path);
            m_plan.steps << DeployStep{DeployStep::Kind::MakeFolder, QString(), path, 0};
        }
    }

    void put(const QString& source, const QString& target, int files) {
        m_plan.steps << DeployStep{DeployStep::Kind::Put, source, target, files};
    }

    QFileInfoList children(const QString& folder) {
        const QDir dir(folder);
        if (!dir.isReadable()) {
            m_plan.problems << folder + QStringLiteral(" cannot be read");
            return {};
        }
        return dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    static bool isFolder(const QFileInfo& info) { return info.isDir() && !info.isSymLink(); }

    // Counts the files below folder, or -1 when a skipped name stands somewhere in it.
    int filesUnlessSkipped(const QString& folder) {
        int files = 0;
        for (const QFileInfo& child : children(folder)) {
            if (m_skip.matches(child.fileName()))
                return -1;
            if (child.isDir() && child.isSymLink()) {
                m_plan.problems << child.filePath() +
                                       QStringLiteral(
                                           " is a link to a folder, which is not followed");
                continue;
            }
            const int below = isFolder(child) ? filesUnlessSkipped(child.filePath()) : 1;
            if (below < 0)
                return -1;
            files += below;
        }
        return files;
    }

    // When nothing below is skipped, one Put with a trailing "/" sends the whole folder, counting
    // its files. Otherwise the folder is walked child by child, so only subtrees holding a skipped
    // name are split. For example, with a.txt, a skipped b.bak and sub/ holding 2 files, a.txt is
    // put with 1 and sub/ is put whole with 2.
    void putContents(const QString& folder, const QString& target) {
        if (const int files = filesUnlessSkipped(folder); files >= 0) {
            put(folder + u'/', target, files);
            return;
        }
        for (const QFileInfo& child : children(folder)) {
            if (m_skip.matches(child.fileName()))
                continue;
            const QString childTarget = imageChild(target, child.fileName());
            if (isFolder(child)) {
                makeFolder(childTarget);
                putContents(child.filePath(), childTarget);
            } else if (!child.isDir()) {
                put(child.filePath(), childTarget, 1);
            }
        }
    }

    const NamePatterns& m_skip;
    DeployPlan m_plan;
    QSet<QString> m_madeFolders;
};

} // namespace

// MakeFolder steps carry 0 files, so the sum counts only the files sent by Put steps.
int DeployPlan::fileCount() const {
    return std::accumulate(steps.begin(), steps.end(), 0,
                           [](int sum, const DeployStep& step) { return sum + step.files; });
}

// Steps follow the order of the copy lines in the file.
DeployPlan planDeploy(const DeployFile& file) {
    DeployPlanner planner(file.skip);
    for (const DeployCopy& copy : file.copies)
        planner.addCopy(copy);
    return planner.take();
}

} // namespace corvel
