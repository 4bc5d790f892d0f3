// The hearthkit executable. Command-line parsing lives in this file alone (CLI11 is costly
// to compile); each subcommand is a plain function taking its options.
#include "cli/ApiDoc.h"
#include "cli/ArchiveCommands.h"
#include "cli/DevCommand.h"
#include "cli/KeyGen.h"
#include "cli/NewPackage.h"
#include "cli/PackageCheck.h"
#include "cli/RunCommand.h"
#include "cli/ScriptTools.h"
#include "cli/ServeGame.h"
#include "cli/SprotoTool.h"
#include "cli/UpdateTools.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace
{
// The options are bound to fields of `run` by reference, and CLI11 writes them only while
// `app.parse` runs. So `run` must outlive the parse, and its fields mean nothing before it. An
// option missing from the command line leaves its field at the default that RunOptions gave it.
void AddRun(CLI::App& app, hk::cli::RunOptions& run)
{
    auto* cmd = app.add_subcommand("run", "Run a game package headless");
    cmd->add_option("PACKAGE", run.package, "The game package folder")->required();
    cmd->add_option("--data-dir", run.dataDir, "The writable data directory");
    // PositiveNumber refuses 0 and negative values during the parse, so `--frames 0` is a usage
    // error with status 2 and never reaches RunGame.
    cmd->add_option("--frames", run.frames, "End after this many frames")->check(CLI::PositiveNumber);
    cmd->add_option("--seconds", run.seconds, "End after this many seconds of frame time")->check(CLI::PositiveNumber);
    // The match is exact and case-sensitive: `--platform linux` passes, `--platform Linux` is
    // refused.
    cmd->add_option("--platform", run.platform, "linux, windows, osx, android, ios or editor")
        ->check(CLI::IsMember({"linux", "windows", "osx", "android", "ios", "editor"}));
    // The callback stores into the same field as --platform, so RunGame has one setting to look at
    // and needs no knowledge of this shorthand.
    cmd->add_flag_callback(
        "--editor", [&run] { run.platform = "editor"; }, "Same as --platform editor");
    cmd->add_option("--fixed-dt", run.fixedDt, "Report this frame time for every frame")->check(CLI::PositiveNumber);
    cmd->add_flag("--unpaced", run.unpaced, "Run frames back to back");
    cmd->add_flag("--accept-consent", run.acceptConsent, "Agree on the consent screen as soon as it shows");
    cmd->add_flag("--strict", run.strict, "Exit 3 when a script error or engine exception was logged");
    // No validator is attached to the texts with an inner form, such as X,Y@FRAME here or WxH
    // below, so their form is not checked by an option rule as the numbers above are.
    cmd->add_option("--tap", run.taps, "X,Y@FRAME: a tap at screen pixel X,Y (from the upper left) at that frame");
    cmd->add_option("--click", run.clicks, "PATH@FRAME: a click on the scene object PATH at that frame");
    cmd->add_option("--audio-out", run.audioOut, "Write the run's mixed sound to this WAV file");
    cmd->add_option("--send-message", run.sendMessages,
                    "OBJECT.METHOD[:ARG]@FRAME: call a behaviour's method by name after that frame (repeatable)");
    cmd->add_flag("--window", run.window, "Show the game in a window (Escape or closing it asks to quit)");
    cmd->add_option("--size", run.size, "The screen's size, WxH (default 1280x720)");
    cmd->add_option("--screenshot", run.screenshots, "Write the screen after frame FRAME as a PNG: FRAME:FILE.png");
}

// One object serves `pack`, `ls` and `cat`. They can share fields because exactly one command is
// accepted per run, so no two of them write here in the same parse.
struct ArchiveOptions
{
    std::string folder;
    // The output file for `pack`, but the input file for `ls` and `cat`.
    std::string archive;
    std::string entry;
    std::string settings; // cat: decipher a script entry with this file's ScriptKey
};

// Positional arguments are filled in the order they are added, so that order is part of the
// command's interface. `pack res game.bundle` puts "res" in folder and "game.bundle" in archive;
// adding OUT first would swap them.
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
    // Giving this option also chooses the function: main calls CatScriptEntry when settings is not
    // empty and CatEntry otherwise.
    cat->add_option("--settings", opts.settings, "Decipher a script entry with this settings file's ScriptKey");
}

// Filled by `pack-scripts` alone. An omitted --settings stays an empty string and is handed to
// PackScripts like that.
struct ScriptToolOptions
{
    std::string folder;
    std::string archive;
    std::string settings;
};

void AddScriptTools(CLI::App& app, ScriptToolOptions& opts)
{
    auto* pack = app.add_subcommand("pack-scripts", "Build an enciphered script archive from a script folder");
    pack->add_option("SRC_FOLDER", opts.folder, "The script folder")->required();
    pack->add_option("OUT", opts.archive, "The archive to write")->required();
    pack->add_option("--settings", opts.settings, "The settings file holding ScriptKey and ScriptIv");
}

// Holds the options of three commands side by side; main passes on only the part that belongs to
// the command that was given.
struct UpdateToolOptions
{
    hk::cli::MakeUpdateOptions make;
    std::string serveDir;
    // With the default of 0 the system picks the port, so a caller who omits --port has to read it
    // from the first line ServeUpdate prints.
    int port = 0;
    hk::cli::UpdateRunOptions update;
};

// The build folders are told apart by position alone, the earlier one first. Every `make-update`
// option is required except --app-url and --sign-key, because an empty string has a meaning of its
// own for those two.
void AddUpdateTools(CLI::App& app, UpdateToolOptions& opts)
{
    auto* make = app.add_subcommand("make-update", "Build an update pack from two builds and list it");
    make->add_option("OLD_DIR", opts.make.oldDir, "The earlier build (its StreamingAssets/res)")->required();
    make->add_option("NEW_DIR", opts.make.newDir, "The new build (its StreamingAssets/res)")->required();
    make->add_option("--res-version", opts.make.resVersion, "The resource version the pack installs")->required();
    make->add_option("--app-version", opts.make.appVersion, "The application version the pack is for")->required();
    make->add_option("--url-base", opts.make.urlBase, "Where the pack will be served from")->required();
    make->add_option("--out", opts.make.outDir, "The folder of the packs and update_list2.json")->required();
    make->add_option("--app-url", opts.make.appUrl, "Where players get that application");
    // Leaving this out is not neutral for an existing output folder: MakeUpdate then removes the
    // signature of the earlier list, which would no longer match the new one.
    make->add_option("--sign-key", opts.make.signKey, "An Ed25519 private key (PEM) to sign the list with");
    auto* serve = app.add_subcommand("serve-update", "Serve a folder over HTTP with byte ranges on 127.0.0.1");
    serve->add_option("DIR", opts.serveDir, "The folder to serve")->required();
    // Both ends of the range are included: 0 and 65535 pass, 65536 is a usage error.
    serve->add_option("--port", opts.port, "The port; 0 for a free one")->check(CLI::Range(0, 65535));
    auto* update = app.add_subcommand("update", "Run the hot update of a game package alone");
    update->add_option("PACKAGE", opts.update.package, "The game package folder")->required();
    update->add_option("--data-dir", opts.update.dataDir, "The writable data directory");
    // The check applies only to a value that was typed. The default 0, which means no limit, is
    // therefore reached by omitting the option, while `--timeout 0` is refused.
    update->add_option("--timeout", opts.update.timeout, "Seconds for the whole run")->check(CLI::PositiveNumber);
}
// Builds a second level of commands below `sproto`. All six write into the same SprotoOptions,
// which works because only one of them can be given at a time.
void AddSprotoTool(CLI::App& app, hk::cli::SprotoOptions& opts)
{
    auto* sproto = app.add_subcommand("sproto", "Encode, decode, pack and compile with a sproto schema");
    // The rule set on the top-level app does not reach down here. Without this line `hearthkit
    // sproto` alone would parse, match no branch in main and end with status 1 and no message.
    sproto->require_subcommand(1);
    const char* typeHelp = "A record type's full name, or a protocol's NAME.request or NAME.response";
    auto* encode = sproto->add_subcommand("encode", "Print a record's encoding as hexadecimal");
    encode->add_option("SCHEMA_FILE", opts.schemaFile, "The schema text")->required();
    encode->add_option("TYPE", opts.type, typeHelp)->required();
    // `input` carries JSON text here but hexadecimal for `decode`, `pack` and `unpack`; the
    // function main calls decides how it is read.
    encode->add_option("JSON", opts.input, "The record as JSON")->required();
    encode->add_flag("--packed", opts.packed, "Print the zero-packed form");
    auto* decode = sproto->add_subcommand("decode", "Print an encoded record as JSON");
    decode->add_option("SCHEMA_FILE", opts.schemaFile, "The schema text")->required();
    decode->add_option("TYPE", opts.type, typeHelp)->required();
    decode->add_option("HEX", opts.input, "The encoding as hexadecimal")->required();
    // The same field as in `encode`, seen from the other side: there it describes the output, here
    // the input.
    decode->add_flag("--packed", opts.packed, "Unpack the data first");
    // This `pack` is separate from the top-level archive command of the same name. They are told
    // apart by their parent, so main has to ask the `sproto` command for it and not the app.
    auto* pack = sproto->add_subcommand("pack", "Zero-pack hexadecimal data");
    pack->add_option("HEX", opts.input, "The data as hexadecimal")->required();
    auto* unpack = sproto->add_subcommand("unpack", "Unpack zero-packed hexadecimal data");
    unpack->add_option("HEX", opts.input, "The packed data as hexadecimal")->required();
    auto* dump = sproto->add_subcommand("dump", "Print a schema's types and protocols");
    dump->add_option("SCHEMA_FILE", opts.schemaFile, "The schema text")->required();
    auto* compile = sproto->add_subcommand("compile", "Write a schema's standard binary form");
    compile->add_option("SCHEMA_FILE", opts.schemaFile, "The schema text")->required();
    compile->add_option("OUT", opts.outFile, "The binary schema to write")->required();
}
// The private key's path is a named option, yet required: there is no default place for the file,
// and the caller must choose one each time.
void AddKeygen(CLI::App& app, hk::cli::KeyGenOptions& opts)
{
    auto* keygen = app.add_subcommand("keygen", "Print fresh values of every key setting as settings.json lines");
    keygen->add_option("--private-key", opts.privateKeyFile, "Where to write the RSA private key for the game server")
        ->required();
    keygen->add_flag("--force", opts.force, "Replace an existing private key file");
}

// The path checks run during the parse, so a mistyped folder or file ends with status 2 before any
// server starts. They are skipped for an option that was not given.
void AddServeGame(CLI::App& app, hk::cli::ServeGameOptions& opts)
{
    auto* cmd = app.add_subcommand("serve-game", "A development game server on 127.0.0.1 (frames and sproto)");
    cmd->add_option("--port", opts.port, "The port (default 8888); 0 for a free one")->check(CLI::Range(0, 65535));
    cmd->add_option("--schemas", opts.schemasDir,
                    "A folder of *.sproto schemas whose requests to answer (files named *s2c* are skipped)")
        ->check(CLI::ExistingDirectory);
    // Zero has a meaning here (no pushes), so the check is NonNegativeNumber and not the
    // PositiveNumber used for the run limits.
    cmd->add_option("--push-interval", opts.pushInterval, "Seconds between heartbeat pushes; 0 for none")
        ->check(CLI::NonNegativeNumber);
    cmd->add_option("--replies", opts.repliesFile, "A Lua file answering requests by name")->check(CLI::ExistingFile);
    cmd->add_option("--private-key", opts.privateKeyFile, "The RSA private key keygen wrote (for the replies' decrypt)")
        ->check(CLI::ExistingFile);
}

// The game team's tools: the API reference, the package check, a new package, the dev loop.
struct TeamToolOptions
{
    // This default is used whenever --format is omitted, and the IsMember check does not look at
    // it. It must stay one of the names that check accepts.
    std::string apiFormat = "markdown";
    std::string checkPackage;
    hk::cli::NewPackageOptions newPackage;
    hk::cli::DevOptions dev;
};

// `dev` repeats some option names of `run`, such as --frames and --data-dir, but binds them to its
// own DevOptions. A change to one command's options does not carry over to the other.
void AddTeamTools(CLI::App& app, TeamToolOptions& opts)
{
    auto* api = app.add_subcommand("api", "Print the Lua API reference from the script registrations");
    api->add_option("--format", opts.apiFormat, "markdown (default) or json")
        ->check(CLI::IsMember({"markdown", "json"}));
    auto* check = app.add_subcommand("check", "List every problem of a game package at once");
    check->add_option("PACKAGE", opts.checkPackage, "The game package folder")->required();
    auto* make = app.add_subcommand("new", "Write a fresh, minimal game package that runs at once");
    make->add_option("NAME", opts.newPackage.name, "The package's name and folder")->required();
    make->add_option("--dir", opts.newPackage.dir, "The folder to make it in (default: here)");
    auto* dev = app.add_subcommand("dev", "Assemble, serve and run a package source, reloading edited scripts");
    dev->add_option("SOURCE", opts.dev.source, "The package source folder")->required();
    dev->add_option("--out", opts.dev.out, "The assembled package (default SOURCE/.hearthkit-dev/package)");
    dev->add_option("--data-dir", opts.dev.dataDir, "The writable data directory (default SOURCE/.hearthkit-dev/data)");
    dev->add_option("--frames", opts.dev.frames, "End after this many frames")->check(CLI::PositiveNumber);
    dev->add_option("--seconds", opts.dev.seconds, "End after this many seconds of frame time")
        ->check(CLI::PositiveNumber);
    dev->add_flag("--headless", opts.dev.headless, "No window, even where one could open");
    dev->add_flag("--device", opts.dev.device, "Scripts from the enciphered archive, as on a device; no reload");
}

// Returns the exit status of the tool that ran, or -1 when the command is not one of these four. A
// tool added here must not return a negative status, since main would take it for "not mine" and
// go on.
int RunTeamTool(const CLI::App& app, const TeamToolOptions& opts)
{
    if (app.got_subcommand("api"))
        return hk::cli::PrintApi(opts.apiFormat);
    if (app.got_subcommand("check"))
        return hk::cli::RunCheck(opts.checkPackage);
    if (app.got_subcommand("new"))
        return hk::cli::NewPackage(opts.newPackage);
    if (app.got_subcommand("dev"))
        return hk::cli::RunDev(opts.dev);
    return -1;
}
} // namespace

// Works in three stages: every command is registered with its options object, the command line is
// parsed into those objects, and the one command given is dispatched. The objects are locals of
// main because the bindings refer to them until the parse is over and the dispatch reads them
// afterwards.
int main(int argc, char** argv)
{
    CLI::App app{"Hearthkit: the game client framework and its tools"};
    // Exactly one command is needed, so at most one of the checks below can hold and their order
    // does not matter. Calling the program with no command is a usage error.
    app.require_subcommand(1);

    hk::cli::RunOptions run;
    AddRun(app, run);
    ArchiveOptions archive;
    AddArchiveCommands(app, archive);
    ScriptToolOptions scriptTools;
    AddScriptTools(app, scriptTools);
    UpdateToolOptions updateTools;
    AddUpdateTools(app, updateTools);
    hk::cli::SprotoOptions sproto;
    AddSprotoTool(app, sproto);
    hk::cli::ServeGameOptions serveGame;
    AddServeGame(app, serveGame);

    hk::cli::KeyGenOptions keygen;
    AddKeygen(app, keygen);
    TeamToolOptions teamTools;
    AddTeamTools(app, teamTools);
    // A usage error is one line naming the argument, and exit status 2.
    app.failure_message([](const CLI::App*, const CLI::Error& e)
                        { return "hearthkit: " + std::string(e.what()) + " (see --help)\n"; });

    // Only the parse is guarded. An exception thrown later by a command's function is not turned
    // into a usage error.
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        // A request for help also arrives as a ParseError, but with exit code 0, so `--help`
        // prints the help and succeeds. Every other parse error has its own nonzero code in CLI11,
        // such as 106 for a missing required argument, and is folded into 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    // Zero is a valid result, success, so the test is `>= 0`; testing for nonzero would let a
    // successful tool fall through to the final `return 1`.
    if (int status = RunTeamTool(app, teamTools); status >= 0)
        return status;

    if (app.got_subcommand("keygen"))
        return hk::cli::GenerateKeys(keygen);
    if (app.got_subcommand("run"))
        return hk::cli::RunGame(run);
    if (app.got_subcommand("pack"))
        return hk::cli::PackArchive(archive.folder, archive.archive);
    if (app.got_subcommand("ls"))
        return hk::cli::ListArchive(archive.archive);
    if (app.got_subcommand("cat"))
        return archive.settings.empty() ? hk::cli::CatEntry(archive.archive, archive.entry)
                                        : hk::cli::CatScriptEntry(archive.archive, archive.entry, archive.settings);
    if (app.got_subcommand("pack-scripts"))
        return hk::cli::PackScripts(scriptTools.folder, scriptTools.archive, scriptTools.settings);
    if (app.got_subcommand("make-update"))
        return hk::cli::MakeUpdate(updateTools.make);
    if (app.got_subcommand("serve-update"))
        return hk::cli::ServeUpdate(updateTools.serveDir, updateTools.port);
    if (app.got_subcommand("update"))
        return hk::cli::RunUpdate(updateTools.update);
    if (app.got_subcommand("serve-game"))
        return hk::cli::ServeGame(serveGame);
    // `get_subcommand` finds the command whether or not it was given, and throws for a name that
    // was never added, so AddSprotoTool must have run. `parsed()` then tells whether it was on the
    // command line.
    if (auto* cmd = app.get_subcommand("sproto"); cmd->parsed())
    {
        if (cmd->got_subcommand("encode"))
            return hk::cli::SprotoEncode(sproto);
        if (cmd->got_subcommand("decode"))
            return hk::cli::SprotoDecode(sproto);
        if (cmd->got_subcommand("pack"))
            return hk::cli::SprotoPack(sproto);
        if (cmd->got_subcommand("unpack"))
            return hk::cli::SprotoUnpack(sproto);
        if (cmd->got_subcommand("dump"))
            return hk::cli::SprotoDump(sproto);
        if (cmd->got_subcommand("compile"))
            return hk::cli::SprotoCompile(sproto);
    }
    // Reached when a command was accepted by the parser but has no branch above. A new command
    // needs both its registration and a branch, or it ends here silently.
    return 1;
}
