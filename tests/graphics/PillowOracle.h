// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pillow (Debian's /usr/bin/python3) as an independent decoder and encoder of image
// files for tests. Programs start from argument lists, never through a shell.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;
    std::string output;
};

inline ProcessResult runProcess(const std::vector<std::string>& args)
{
    ProcessResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc == 0) {
        char buffer[65536];
        ssize_t got;
        while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
            result.output.append(buffer, std::size_t(got));
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(fds[0]);
    return result;
}

inline bool pillowAvailable()
{
    static const bool available =
        runProcess({"/usr/bin/python3", "-c", "import PIL.Image; print('ok')"}).output == "ok\n";
    return available;
}

// A decoded picture: width, height, mode as Pillow names it, and RGB bytes row by row
// from the top (the picture converted to "RGB").
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::string mode;
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> palette; // the raw palette for "P" images (r, g, b ...)
    std::vector<std::uint8_t> indices; // the index bytes for "P" images
};

inline std::vector<std::uint8_t> fromHex(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Decodes a file with Pillow; nothing when Pillow fails to read it.
inline std::optional<DecodedImage> pillowDecode(const std::filesystem::path& file)
{
    const char* script = "import sys\n"
                         "from PIL import Image\n"
                         "im = Image.open(sys.argv[1]); im.load()\n"
                         "print(im.width, im.height, im.mode)\n"
                         "print(im.convert('RGB').tobytes().hex())\n"
                         "if im.mode == 'P':\n"
                         "    print(bytes(im.getpalette()).hex()); print(im.tobytes().hex())\n"
                         "else:\n"
                         "    print(); print()\n";
    const ProcessResult r = runProcess({"/usr/bin/python3", "-c", script, file.string()});
    if (r.exitCode != 0)
        return std::nullopt;
    DecodedImage image;
    std::size_t pos = 0;
    auto nextLine = [&]() {
        const std::size_t end = r.output.find('\n', pos);
        std::string line = r.output.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? r.output.size() : end + 1;
        return line;
    };
    const std::string head = nextLine();
    char mode[16] = {};
    if (std::sscanf(head.c_str(), "%d %d %15s", &image.width, &image.height, mode) != 3)
        return std::nullopt;
    image.mode = mode;
    image.rgb = fromHex(nextLine());
    image.palette = fromHex(nextLine());
    image.indices = fromHex(nextLine());
    return image;
}

// Makes an image file with Pillow from a Python expression that builds `im`
// (Image is imported); returns false when Pillow fails.
inline bool pillowMake(const std::string& expression, const std::filesystem::path& file,
                       const std::string& format)
{
    const std::string script = "import sys\nfrom PIL import Image\nim = " + expression +
                               "\nim.save(sys.argv[1], format=sys.argv[2])\n";
    return runProcess({"/usr/bin/python3", "-c", script, file.string(), format}).exitCode == 0;
}

inline std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh folder for one test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fotomarco-test-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace testsupport
