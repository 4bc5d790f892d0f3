// The hearthkit executable. Command-line parsing lives in this file alone (CLI11 is costly
// to compile); each subcommand is a plain function taking its options.
#include "cli/ArchiveCommands.h"
#include "cli/RunCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace
{
void AddRun(CLI::App& app, hk::cli::RunOptions& run)
{
    auto* cmd = app.add_subcommand("run", "Run a game package headless");
    cmd->add_option("PACKAGE", run.package, "The game package folder")->required();
    cmd->add_option("--data-dir", run.dataDir, "The writable data directory");
    cmd->add_option("--frames", run.frames, "End after this many frames")->check(CLI::PositiveNumber);
    cmd->add_option("--seconds", run.seconds, "End after this many seconds of frame time")->check(CLI::PositiveNumber);
    cmd->add_option("--platform", run.platform, "linux, windows, osx, android, ios or editor")
        ->check(CLI::IsMember({"linux", "windows", "osx", "android", "ios", "editor"}));
    cmd->add_flag_callback("--editor", [&run] { run.platform = "editor"; }, "Same as --platform editor");
    cmd->add_option("--fixed-dt", run.fixedDt, "Report this frame time for every frame")->check(CLI::PositiveNumber);
    cmd->add_flag("--unpaced", run.unpaced, "Run frames back to back");
    cmd->add_flag("--accept-consent", run.acceptConsent, "Agree on the consent screen as soon as it shows");
    cmd->add_flag("--strict", run.strict, "Exit 3 when a script error or engine exception was logged");
}

struct ArchiveOptions
{
    std::string folder;
    std::string archive;
    std::string entry;
};

void AddArchiveCommands(CLI::App& app, ArchiveOptions& opts)
{
    auto* pack = app.add_subcommand("pack", "Build an asset archive from a resource folder");
    pack->add_option("FOLDER", opts.folder, "The resource folder (its name becomes the first path segment)")
        ->required();
    pack->add_option("OUT", opts.archive, "The archive to write")->required();
    auto* ls = app.add_subcommand("ls", "List the entries of an archive with their sizes");
    ls->add_option("ARCHIVE", opts.archive, "The archive")->required();
    auto* cat = app.add_subcommand("cat", "Print one entry of an archive");
    cat->add_option("ARCHIVE", opts.archive, "The archive")->required();
    cat->add_option("ENTRY", opts.entry, "Stored path, file name, or file name without extension")->required();
}
} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Hearthkit: the game client framework and its tools"};
    app.require_subcommand(1);

    hk::cli::RunOptions run;
    AddRun(app, run);
    ArchiveOptions archive;
    AddArchiveCommands(app, archive);

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        return app.exit(e);
    }

    if (app.got_subcommand("run"))
        return hk::cli::RunGame(run);
    if (app.got_subcommand("pack"))
        return hk::cli::PackArchive(archive.folder, archive.archive);
    if (app.got_subcommand("ls"))
        return hk::cli::ListArchive(archive.archive);
    if (app.got_subcommand("cat"))
        return hk::cli::CatEntry(archive.archive, archive.entry);
    return 1;
}
