/*
 * Builds a new package folder under a hidden temporary name and renames it into place as the last
 * step. Template files are written first, then the generated click sound, the key files and the
 * settings that hold the matching public keys. A throw on the way removes the temporary folder,
 * private keys included, and ends with status 1. Name and folder are checked before anything is
 * written.
 */
#include "cli/NewPackage.h"

#include "cli/KeyGen.h"
#include "cli/PackagePaths.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace hk::cli
{
// The files of templates/package, built in.
std::vector<std::pair<std::string, std::string>> PackageTemplateFiles();
// The demo's update panel template, built in.
std::vector<std::pair<std::string, std::string>> UpdatePanelTemplateFiles();

namespace fs = std::filesystem;

namespace
{
// Relative to the package folder; MakeKeySettings puts the signing key beside it with ".sign.pem"
// appended.
const char* const PRIVATE_KEY_FILE = "server-private-key.pem";

// Replaces each occurrence of `key`. The search resumes after the inserted value, so a value that
// contains the key is not expanded again and the loop ends.
std::string Substitute(std::string text, const std::string& key, const std::string& value)
{
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// Creates missing parent folders, so template paths may be nested. The flush brings buffered write
// errors out here, where they can still be thrown.
void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!(out << text) || !out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

// A short click: 40 ms of a fading 880 Hz tone, 16-bit mono PCM at 22050 Hz. Made here because
// the built-in template files are text.
std::string ClickWav()
{
    constexpr int RATE = 22050;
    // 22050 / 25 = 882 samples, which is 1764 bytes of sound.
    constexpr int SAMPLES = RATE / 25;
    std::string wav;
    // Appends the lowest `bytes` bytes of the value, low byte first as WAV requires: 22050 is
    // 0x5622 and goes out as 22 56.
    auto put = [&wav](std::uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            wav += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    wav += "RIFF";
    // The RIFF size counts what follows this field: 36 header bytes plus 1764 of sound make 1800,
    // for a file of 1808 bytes.
    put(36 + SAMPLES * 2, 4);
    wav += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(RATE, 4);
    // Bytes per second, then bytes per sample frame, then bits per sample; the three must agree
    // with the rate and the mono format above.
    put(RATE * 2, 4);
    put(2, 2);
    put(16, 2);
    wav += "data";
    put(SAMPLES * 2, 4);
    for (int i = 0; i < SAMPLES; ++i)
    {
        // Falls in a straight line from 1 to 1/882, so the tone ends near silence; the peak of
        // 8000 stays well inside the 16-bit range.
        const double fade = 1.0 - static_cast<double>(i) / SAMPLES;
        const auto sample = static_cast<std::int16_t>(8000.0 * fade * std::sin(2.0 * M_PI * 880.0 * i / RATE));
        put(static_cast<std::uint16_t>(sample), 2);
    }
    return wav;
}

std::string Settings(const std::string& name, const std::vector<std::pair<std::string, std::string>>& keys)
{
    nlohmann::ordered_json settings;
    settings["_comment"] = "Deployment settings of " + name +
                           ". The keys are this package's own (made by `hearthkit new`); the URLs are "
                           "placeholders to replace before a release.";
    settings["WebUrl"] = "http://127.0.0.1:8731/" + name + "/";
    settings["ExtName"] = ".bundle";
    settings["SocketAddress"] = "127.0.0.1";
    settings["SocketPort"] = 8888;
    // The keys keep the order MakeKeySettings returned them in, between the socket settings and
    // the agreement URLs.
    for (const auto& [key, value] : keys)
        settings[key] = value;
    settings["UserAgreementUrl"] = "https://example.org/agreement.html";
    settings["PrivacyPolicyUrl"] = "https://example.org/privacy.html";
    return settings.dump(4) + "\n";
}
} // namespace

int NewPackage(const NewPackageOptions& options)
{
    // The name becomes a folder and appears in texts: letters, digits, "_" and "-" only.
    static const std::regex NAME(R"([A-Za-z][A-Za-z0-9_-]{0,63})");
    if (!std::regex_match(options.name, NAME))
    {
        std::fprintf(stderr,
                     "hearthkit new: NAME: '%s' must start with a letter and hold only letters, digits, "
                     "'_' and '-' (at most 64)\n",
                     options.name.c_str());
        return 2;
    }
    if (!fs::is_directory(options.dir))
    {
        std::fprintf(stderr, "hearthkit new: --dir: %s is not a folder\n", options.dir.c_str());
        return 2;
    }
    const fs::path target = fs::path(options.dir) / options.name;
    std::error_code ec;
    if (fs::exists(target, ec))
    {
        std::fprintf(stderr, "hearthkit new: %s already exists; nothing was written\n", target.c_str());
        return 1;
    }
    // In the same parent folder, so that the final rename stays on one file system; the process id
    // keeps two runs at once apart.
    const fs::path temp = fs::path(options.dir) / fmt::format(".{}.new-{}", options.name, ::getpid());
    try
    {
        // Clears what an earlier process with the same id may have left; a leftover key file would
        // make MakeKeySettings refuse.
        fs::remove_all(temp, ec);
        fs::create_directories(temp);
        for (const auto& [path, text] : PackageTemplateFiles())
            Write(temp / path,
                  Substitute(Substitute(text, "{{NAME}}", options.name), "{{HEARTHKIT}}", ExecutablePath().string()));
        for (const auto& [path, text] : UpdatePanelTemplateFiles())
            Write(temp / "res" / "BaseRes" / path, text);
        Write(temp / "res" / "Sound" / "click.wav", ClickWav());
        // Needs the temporary folder to exist already, as the key files are created without making
        // parent folders.
        const auto keys = MakeKeySettings((temp / PRIVATE_KEY_FILE).string());
        Write(temp / "settings.json", Settings(options.name, keys));
        fs::rename(temp, target);
    }
    catch (const std::exception& e)
    {
        fs::remove_all(temp, ec);
        std::fprintf(stderr, "hearthkit new: %s\n", e.what());
        return 1;
    }
    std::printf("created %s: cd %s && make run (make dev: reload scripts as you save them)\n", target.c_str(),
                target.c_str());
    return 0;
}
} // namespace hk::cli
