// SPDX-License-Identifier: GPL-3.0-or-later
#include "deploy_run.h"

#include "deploy/deploy_file.h"
#include "deploy/deploy_plan.h"
#include "deploy_steps.h"
#include "image_in_use.h"
#include "imagetool/argument_lines.h"
#include "imagetool/image_browser.h"
#include "imagetool/tool_runner.h"
#include "launcher/emulator_launch.h"
#include "launcher/launch_checks.h"
#include "platform/program_resolution.h"
#include "provision/prerequisites.h"

#include <QFileInfo>

namespace corvel {

namespace {

// Starts every log line for a deploy that ends after its file was read, from deployProject's
// checks and from copyAndBoot's failure alike.
const QString StoppedPrefix = QStringLiteral("Deploy stopped: ");

// Looks for the deploy file from the explorer's folder upwards and parses it. Returns nullopt
// after logging the reason when there is no file or it has errors, so the caller stops before the
// image is touched.
std::optional<DeployFile> readProjectFile(AppState& state) {
    const QString folder = state.window->explorerFolder();
    const auto path = findDeployFile(folder);
    if (!path) {
        // An empty explorer folder is called "this view" in the message instead of being left
        // blank.
        state.window->logLine(QStringLiteral("Nothing to deploy: no ") +
                              QString::fromLatin1(DeployFileName) + QStringLiteral(" in ") +
                              (folder.isEmpty() ? QStringLiteral("this view") : folder) +
                              QStringLiteral(" or the folders above it"));
        return std::nullopt;
    }
    DeployParse parsed = readDeployFile(*path);
    if (!parsed.ok()) {
        state.window->logLine(*path + QStringLiteral(" has errors; nothing was copied:"));
        // Every parse error gets its own log line, not just the first one.
        for (const QString& error : parsed.errors)
            state.window->logLine(error);
        return std::nullopt;
    }
    return std::move(parsed.file);
}

// The emulator's arguments: the option boxes' pieces, the project's own options, then the
// program on the image as its SD card, or NextZXOS booted from the image as "Launch" does.
ArgumentList emulatorArguments(const AppState& state, const DeployFile& file,
                               const QString& image) {
    // The order is fixed: option boxes, then the project's options, then the tail. With run set to
    // X the tail is -brk -zxnext -mmc=<image> X. Without run, NextZXOS is booted with -r
    // -basickeys -tv -zxnext -nextrom -brk and then -mmc=<image>.
    ArgumentList arguments = buildEmulatorOptions(state);
    for (const QString& option : file.options)
        arguments.add(option);
    if (file.run) {
        arguments.add(QStringLiteral("-brk")).add(QStringLiteral("-zxnext"));
        arguments.add(QStringLiteral("-mmc=") + image).add(*file.run);
    } else {
        for (const char* option : {"-r", "-basickeys", "-tv", "-zxnext", "-nextrom", "-brk"})
            arguments.add(QString::fromLatin1(option));
        arguments.add(QStringLiteral("-mmc=") + image);
    }
    return arguments;
}

// Started on its own, not waited for: the person goes on editing, and the next deploy closes
// this run before it writes.
void startEmulator(AppState& state, const DeployFile& file, const QString& image) {
    // When the emulator runtime is not ready nothing is started, and the copy already made stays
    // in place.
    if (!emulatorRuntimeReady(state))
        return;
    const ArgumentList arguments = emulatorArguments(state, file, image);
    state.window->logLine(QStringLiteral("Launching CSpect ") + arguments.text());
    // The start problem is checked before the run, so a missing or unstartable program gives one
    // readable log line. runTool's result is dropped because the run is detached.
    if (const auto problem = platform::programStartProblem(state.cspectExe)) {
        state.window->logLine(QStringLiteral("CSpect could not be started: ") + *problem);
        return;
    }
    (void)runTool(state, state.cspectExe, arguments.arguments(), Detached, QString());
}

bool copyAndBoot(AppState& state, const DeployFile& file, const DeployPlan& plan,
                 const QString& image) {
    // The progress total is one unit per planned file, plus one for the boot file when the deploy
    // file names one. For example, 12 files and a boot file give 13.
    const int total = plan.fileCount() + (file.boot ? 1 : 0);
    DeploySteps steps(state, image, total);
    Status status = steps.copy(plan);
    // The boot file is installed only after the copy succeeded. A failure in either step logs one
    // stopped line and sets status field 2 to "Deploy failed".
    if (status && file.boot)
        status = steps.installBoot(*file.boot);
    if (!status) {
        state.window->logLine(StoppedPrefix + status.message());
        state.window->setStatusText(2, QStringLiteral("Deploy failed"));
        return false;
    }
    state.window->logLine(QStringLiteral("Deployed ") + QString::number(steps.copied()) +
                          QStringLiteral(" changed files (") + QString::number(steps.unchanged()) +
                          QStringLiteral(" unchanged) to ") + image);
    // Sets the progress field to 1 of 1, so it reads complete whatever the file count was.
    state.window->setStatusProgress(1, 1, FieldStyle::Raised, 0, 1);
    state.window->setStatusText(2, QStringLiteral("Deployed"));
    return true;
}

} // namespace

// Checks run from cheapest to costliest: deploy file, prerequisites, image, plan, image in use.
// Nothing is written until all of them pass.
void deployProject(AppState& state) {
    const std::optional<DeployFile> file = readProjectFile(state);
    if (!file)
        return;
    ensurePrerequisites(state);
    if (state.prerequisitesMissing)
        return;
    // An image named in the deploy file wins over the window's image. The window's path has its
    // quotes removed first.
    const QString image = file->image.value_or(unquotedImagePath(state.imagePath));
    if (!QFileInfo(image).isFile()) {
        state.window->logLine(StoppedPrefix + QStringLiteral("no disk image at ") + image);
        return;
    }
    const DeployPlan plan = planDeploy(*file);
    // All plan problems are logged before stopping, not only the first.
    if (!plan.problems.isEmpty()) {
        for (const QString& problem : plan.problems)
            state.window->logLine(StoppedPrefix + problem);
        return;
    }
    // This is asked last, so the person is offered to close a running emulator only when a deploy
    // will really write.
    if (!imageFreeForWriting(state, image))
        return;
    const bool deployed = copyAndBoot(state, *file, plan, image);
    // The listing is refreshed even after a failure, because a deploy that stopped partway may
    // already have written files.
    refreshImageListing(state);
    if (deployed)
        startEmulator(state, *file, image);
}

} // namespace corvel
