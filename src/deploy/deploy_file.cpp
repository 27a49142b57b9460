// SPDX-License-Identifier: GPL-3.0-or-later
#include "deploy_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace corvel {

namespace {

// The copy line is split at the last of these, so a source name may hold "->" but an image folder
// may not.
const QString CopyArrow = QStringLiteral("->");
const QString MapOption = QStringLiteral("-map=");

// Reads the lines of one file into a DeployFile, collecting one error per faulty line so the
// user can mend them all at once.
class DeployParser final {
public:
    // Path and folder are made absolute once, so every relative path in the file resolves against
    // the deploy file's own folder, not the current directory.
    explicit DeployParser(const QString& path) {
        const QFileInfo info(path);
        m_result.file.path = info.absoluteFilePath();
        m_result.file.folder = info.absolutePath();
    }

    // Only the first "=" splits the line, so a value may hold "=" of its own. Trimming makes
    // "copy=a->/b" and "copy = a -> /b" the same. Blank and "#" lines are skipped but still count
    // in the numbering.
    void parseLine(int number, const QString& raw) {
        m_line = number;
        const QString text = raw.trimmed();
        if (text.isEmpty() || text.startsWith(u'#'))
            return;
        const qsizetype equals = text.indexOf(u'=');
        if (equals < 0) {
            fail(QStringLiteral("expected \"key = value\""));
            return;
        }
        const QString key = text.left(equals).trimmed();
        const QString value = text.mid(equals + 1).trimmed();
        if (key == u"copy")
            parseCopy(value);
        else if (key == u"skip")
            m_result.file.skip.add(value);
        else if (key == u"boot")
            setFileOnce(m_result.file.boot, key, value);
        else if (key == u"run")
            setFileOnce(m_result.file.run, key, value);
        else if (key == u"image")
            setFileOnce(m_result.file.image, key, value);
        else if (key == u"options")
            parseOptions(value);
        else
            fail(QStringLiteral("unknown key \"") + key + u'"');
    }

    DeployParse take() { return std::move(m_result); }

private:
    void fail(const QString& why) {
        m_result.errors << QFileInfo(m_result.file.path).fileName() + QStringLiteral(" line ") +
                               QString::number(m_line) + QStringLiteral(": ") + why;
    }

    // cleanPath removes "." and ".." segments, so "../x" from folder /p/q gives /p/x. An absolute
    // value keeps its own root and is only cleaned.
    QString absolute(const QString& path) const {
        return QDir::cleanPath(QDir(m_result.file.folder).absoluteFilePath(path));
    }

    // Empty when the value does not name a file; the line's error is then recorded.
    QString existingFile(const QString& value) {
        if (value.isEmpty()) {
            fail(QStringLiteral("no file given"));
            return {};
        }
        const QString path = absolute(value);
        if (!QFileInfo(path).isFile()) {
            fail(value + QStringLiteral(" is not a file"));
            return {};
        }
        return path;
    }

    // The slot is filled only by a good value, so a key whose first line failed can appear again
    // without a "given twice" error.
    void setFileOnce(std::optional<QString>& slot, const QString& key, const QString& value) {
        if (slot) {
            fail(QStringLiteral("\"") + key + QStringLiteral("\" is given twice"));
            return;
        }
        if (const QString path = existingFile(value); !path.isEmpty())
            slot = path;
    }

    // Checks run in order and the first one that fails records the line's only error. For example,
    // "games/ -> /apps" gives the source /p/games, contentsOnly set and the image folder /apps.
    void parseCopy(const QString& value) {
        const qsizetype arrow = value.lastIndexOf(CopyArrow);
        if (arrow < 0) {
            fail(QStringLiteral("copy needs \"SOURCE -> IMAGE FOLDER\""));
            return;
        }
        const QString source = value.left(arrow).trimmed();
        const QString target = value.mid(arrow + CopyArrow.size()).trimmed();
        if (source.isEmpty()) {
            fail(QStringLiteral("copy has no source before \"->\""));
            return;
        }
        if (target.isEmpty()) {
            fail(QStringLiteral("copy has no image folder after \"->\""));
            return;
        }
        const auto folder = imageFolder(target);
        if (!folder)
            return;
        DeployCopy copy;
        copy.source = absolute(source);
        // This is taken from the text as written, because cleanPath in absolute drops a trailing
        // "/".
        copy.contentsOnly = source.endsWith(u'/');
        copy.imageFolder = *folder;
        copy.line = m_line;
        const QFileInfo info(copy.source);
        copy.sourceIsFolder = info.isDir();
        if (!info.exists()) {
            fail(source + QStringLiteral(" does not exist"));
            return;
        }
        if (copy.contentsOnly && !copy.sourceIsFolder) {
            fail(source + QStringLiteral(" ends with \"/\" but is not a folder"));
            return;
        }
        m_result.file.copies << copy;
    }

    // Image paths always use "/" and start at the image's root; a ".." could climb out of the
    // folder the user named, so it is refused rather than resolved.
    std::optional<QString> imageFolder(const QString& target) {
        // Empty parts are dropped, so "apps//x/" becomes "/apps/x" and "/" stays "/".
        const QStringList parts = target.split(u'/', Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            if (part == u"." || part == u".." || part.contains(u'\\')) {
                fail(QStringLiteral("the image folder ") + target +
                     QStringLiteral(" may not hold \".\", \"..\" or \"\\\""));
                return std::nullopt;
            }
        }
        return u'/' + parts.join(u'/');
    }

    // Blanks separate the arguments; no shell ever reads them, so quotes are ordinary
    // characters. A map file is named from the deploy file's folder, since the emulator runs
    // in a folder of its own.
    void parseOptions(const QString& value) {
        // Static, so the pattern is compiled once and not on every options line.
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        for (const QString& word : value.split(blanks, Qt::SkipEmptyParts)) {
            // A bare "-map=" with nothing after it is passed on unchanged.
            if (word.startsWith(MapOption) && word.size() > MapOption.size())
                m_result.file.options << MapOption + absolute(word.mid(MapOption.size()));
            else
                m_result.file.options << word;
        }
    }

    DeployParse m_result;
    int m_line = 0;
};

} // namespace

// Lines are numbered from 1, to match the numbers in the error texts.
DeployParse parseDeployLines(const QString& path, const QStringList& lines) {
    DeployParser parser(path);
    for (qsizetype i = 0; i < lines.size(); ++i)
        parser.parseLine(static_cast<int>(i + 1), lines[i]);
    return parser.take();
}

// A file that cannot be opened yields one error naming the path as given, and no line is parsed.
DeployParse readDeployFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        DeployParse failed;
        failed.file.path = QFileInfo(path).absoluteFilePath();
        failed.errors << path + QStringLiteral(" cannot be read: ") + file.errorString();
        return failed;
    }
    // Line ends of any system; a mark at the start is no part of the first key.
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // "\r\n" is replaced first so it becomes one break; turning each "\r" into "\n" first would
    // give two, and an extra blank line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return parseDeployLines(path, text.split(u'\n'));
}

// The search climbs from the cleaned absolute folder; cdUp fails at the root, which ends it. Only
// a regular file counts, so a folder with the deploy name is passed over.
std::optional<QString> findDeployFile(const QString& folder) {
    if (folder.isEmpty())
        return std::nullopt;
    QDir dir(QDir::cleanPath(QDir(folder).absolutePath()));
    for (;;) {
        const QString candidate = dir.filePath(QString::fromLatin1(DeployFileName));
        if (QFileInfo(candidate).isFile())
            return candidate;
        if (!dir.cdUp())
            return std::nullopt;
    }
}

} // namespace corvel
